// Speed of help at the caret: finding the tip for a name among 2,000 library entries, and the
// handler time of a keystroke inside a call while a tip is open, in a 10 MB document.

#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "help/calltips.h"
#include "help/helpentry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The copy is sorted, so the samples of the caller stay in order of measurement. For an even count
// this takes the upper of the two middle values: index 10,000 of the 20,000 lookups. An empty
// vector is not allowed.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

QByteArray nameOf(int i) {
    return "fn_" + QByteArray::number(i);
}

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin while the QApplication is constructed, so this has to come
    // first. It replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int kEntries = 2000;
    std::vector<QByteArray> names;
    for (int i = 0; i < kEntries; ++i)
        names.push_back(nameOf(i));
    help::HelpIndex index;
    // The texts are made up in memory, so no disk access enters the figures.
    index.reset(names, [](const QByteArray &name) -> std::optional<QByteArray> {
        return "用法：" + name + " EXPR, LIST；" + name + " EXPR\r\n说明：示例条目。其余说明。\r\n";
    });
    for (const QByteArray &name : names) // the descriptions are read once per name
        index.find(name);
    std::vector<double> lookups;
    for (int run = 0; run < 20000; ++run) {
        // 7919 shares no factor with 2000, so 2,000 runs in a row visit every entry once, in
        // scattered order: run 1 takes entry 1919, run 2 entry 1838. The largest product, about
        // 158 million, still fits an int.
        const QByteArray name = nameOf((run * 7919) % kEntries);
        const auto t0 = Clock::now();
        // Odd runs use the stored spelling and even runs an upper-case one such as FN_1838. The
        // toUpper call is inside the timed part, while building the name is not.
        const help::HelpEntry *entry = index.find(run % 2 ? name : name.toUpper());
        const help::CallTip tip = help::build_call_tip(*entry, run % 3);
        lookups.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (tip.text.isEmpty())
            return 1;
    }
    std::printf("tip for a name among %d entries (half of them by folded case): median %.2f us "
                "(goal < 20 us)\n",
                kEntries, median(lookups));

    // A 10 MB document, a call being typed at its end with the tip open.
    editor::EditorControl editor;
    editor::apply_creation_settings(editor);
    editor::setup_editor(editor, [] { return QByteArray("substr "); }, {});
    editor.resize(800, 600);
    editor.show();
    QByteArray text;
    while (text.size() < 10 * 1024 * 1024)
        text += "my $value = substr($string, 1, 2); # a line of ordinary code\n";
    editor.setDocumentBytes(text);
    editor.send(QsciScintillaBase::SCI_DOCUMENTEND);
    help::HelpIndex shipped;
    // This index knows a single name, so the callback can ignore its argument.
    shipped.reset({"substr"}, [](const QByteArray &) -> std::optional<QByteArray> {
        return QByteArray("用法：substr EXPR, OFFSET, LENGTH, REPLACEMENT；substr EXPR, OFFSET, "
                          "LENGTH；substr EXPR, OFFSET\r\n说明：取出字符串的一部分。\r\n");
    });
    // Gets the addresses of editor and shipped, so it is declared after them and destroyed before
    // them.
    help::CallTips tips(&editor, &shipped, [] { return true; });
    editor.addText("my $x = substr(");
    tips.on_char_added("(");
    std::vector<double> keystrokes;
    const QByteArray typed = "$s, 1, 2, $r";
    // 50 rounds of 12 characters give 600 samples.
    for (int round = 0; round < 50; ++round) {
        for (char c : typed) {
            // The insertion happens before the clock starts: only the two handlers, called
            // directly as for a typed character, are measured.
            editor.addText(QByteArray(1, c));
            const auto t0 = Clock::now();
            tips.on_char_added(QByteArray(1, c));
            tips.on_update_ui(QsciScintillaBase::SC_UPDATE_SELECTION);
            keystrokes.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        // Takes the typed arguments out again, so each round starts from the same text ending in
        // the open parenthesis. One delete per byte is right because typed is plain ASCII.
        for (qsizetype i = 0; i < typed.size(); ++i)
            editor.send(QsciScintillaBase::SCI_DELETEBACK);
    }
    std::printf("keystroke with a tip open, %.1f MB document: median %.1f us, worst %.1f us "
                "(goal < 1000 us)\n",
                editor.length() / 1048576.0, median(keystrokes),
                *std::max_element(keystrokes.begin(), keystrokes.end()));
    return 0;
}
