// "替换全部" of 100,000 matches in a 10 MB document, and F3 across 10 MB, on the real editor.
// Prints the median of several runs.

#include "editing/highlighter.h"
#include "editing/replacecommands.h"
#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "platform/statusbar.h"
#include "search/editorsearch.h"
#include "search/findcontroller.h"
#include "search/replaceengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using SB = QsciScintillaBase;

// 100,000 lines of about 100 bytes, one "$count" on each.
QByteArray makeScript() {
    // A line with a five-digit number has 36 + 5 + 59 = 100 bytes, and shorter numbers make it
    // slightly less, so the whole stays below the 10.5 million reserved and the array does not
    // have to grow.
    QByteArray out;
    out.reserve(10'500'000);
    for (int i = 0; i < 100'000; ++i)
        out += "my $count = compute_value($x, $y) + " + QByteArray::number(i) +
               "; # a comment that fills the line to some length, and more\n";
    return out;
}

// Sorts a copy; v must not be empty. The counts used here (5, 7 and 9) are odd, so this is the
// true middle sample.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto *editor = new editor::EditorControl(&window);
    auto *status = new platform::StatusBar(&window);
    editor::apply_creation_settings(*editor);
    // The window is not shown, so no painting enters the figures. The sizes still matter: they
    // decide how many lines the editor holds in view.
    window.resize(800, 600);
    editor->resize(800, 560);
    const QByteArray doc = makeScript();

    struct Case {
        const char *name;
        QString find;
        QString replacement;
        bool regex;
    };
    // Both searches hit once on each line. The first takes "$" literally; the second has to escape
    // it, and its $1 puts the captured word back, turning "$count =" into "@count =".
    const Case cases[] = {
        {"plain text", QStringLiteral("$count"), QStringLiteral("$total"), false},
        {"regex with group", QStringLiteral("\\$(count) ="), QStringLiteral("@$1 ="), true}};
    for (const Case &c : cases) {
        std::vector<double> times;
        long replaced = 0;
        for (int run = 0; run < 5; ++run) {
            // The previous run replaced every match, so the document is loaded again each time,
            // before the timer starts.
            editor->setDocumentBytes(doc);
            // Drops the undo history of the load and of the run before, so that each run starts
            // with an empty one.
            editor->send(SB::SCI_EMPTYUNDOBUFFER);
            editing::ReplaceCommands commands(editor);
            editing::ReplaceRequest request{c.find, c.replacement, {true, false, c.regex}, false};
            QElapsedTimer t;
            t.start();
            // Until the replaced text is in the editor, whether the search ended within the
            // short wait or finished in the background.
            editing::Outcome o;
            // The callback can first deliver a pending outcome and later the final one. o starts
            // with an empty message, so the loop below also waits when nothing has been delivered
            // yet; it must finish before o goes out of scope.
            commands.replace_all(request, [&o](const editing::Outcome &outcome) { o = outcome; });
            while (o.pending || o.message.isEmpty())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            times.push_back(t.nsecsElapsed() / 1e6);
            // Reads the number out of the message shown to the user: skips four characters and
            // takes the text up to the next space. It depends on that wording; text that is no
            // number gives 0.
            replaced = o.message.mid(4).split(QLatin1Char(' ')).value(0).toLong();
        }
        std::printf("replace all, %s: %ld matches in %.1f MB: %.1f ms (median of 5)\n", c.name,
                    replaced, doc.size() / 1e6, median(times));
    }

    // F3 and Shift+F3 each cross the whole document: one "needle" at the top, one at the end.
    editor->setDocumentBytes("needle\n" + doc + "needle\n");
    // "needle\n" is 7 bytes, so this is where the second needle starts.
    const long last = editor->length() - 7;
    search::FindController finder(editor, status, &window);
    finder.find_next({QStringLiteral("needle"), true, false, true}); // the search F3 repeats
    for (bool down : {true, false}) {
        std::vector<double> times;
        long foundAt = -1;
        for (int run = 0; run < 7; ++run) {
            // Going down starts at 1, just past the start of the first needle, so the search
            // cannot stop there and must reach last. Going up starts in front of the last needle
            // and must come back to 0. foundAt shows whether it did.
            editor->send(SB::SCI_GOTOPOS, down ? 1UL : static_cast<unsigned long>(last));
            QElapsedTimer t;
            t.start();
            finder.find_again(down);
            times.push_back(t.nsecsElapsed() / 1e6);
            foundAt = editor->send(SB::SCI_GETSELECTIONSTART);
        }
        std::vector<double> searchOnly;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer t;
            t.start();
            // The same stretch without the controller, so the difference from the F3 time is what
            // the controller adds. Going up, the start lies behind the end: from last to 0.
            search::find_in_editor(*editor, "needle", SB::SCFIND_MATCHCASE, down ? 1 : last,
                                   down ? editor->length() : 0);
            searchOnly.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("  the search alone: %.2f ms\n", median(searchOnly));
        std::printf("%s across %.1f MB: %.2f ms (median of 7), match at %ld\n",
                    down ? "F3" : "Shift+F3", editor->length() / 1e6, median(times), foundAt);
    }

    // F3 after a search of the "替换" window: Boost over a copy of the document in the worker.
    {
        editing::ReplaceCommands commands(editor);
        // "ne+dle" matches the same two needles but makes the search go through the regular
        // expression path.
        const editing::ReplaceRequest request{
            QStringLiteral("ne+dle"), {}, {true, false, true}, false};
        std::vector<double> times;
        for (int run = 0; run < 7; ++run) {
            editor->send(SB::SCI_GOTOPOS, 1UL);
            QElapsedTimer t;
            t.start();
            editing::Outcome o;
            // As with replace_all, the loop below runs events until the final outcome is in o, so
            // that the time includes the way back from the worker.
            commands.find_next(request, true,
                               [&o](const editing::Outcome &outcome) { o = outcome; });
            while (o.pending || o.message.isEmpty())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::vector<double> searchOnly;
        // Compiled once outside the timer, so the runs below measure matching alone.
        const search::TextPattern pattern(request.findText, request.options);
        // Points straight into Scintilla's buffer, without a copy. The view holds only as long as
        // the document is not changed, and the loop below does nothing but read.
        const std::string_view bytes(
            reinterpret_cast<const char *>(editor->send(SB::SCI_GETCHARACTERPOINTER)),
            static_cast<size_t>(editor->length()));
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer t;
            t.start();
            pattern.find_forward(bytes, 1, editor->length());
            searchOnly.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("  the search alone: %.2f ms\n", median(searchOnly));
        std::printf("F3 of a regular expression across %.1f MB: %.2f ms (median of 7)\n",
                    editor->length() / 1e6, median(times));
    }

    // One idle pass of the marks with the caret in a word that is on every line, in the middle.
    editing::Highlighter highlighter(editor);
    // Matches compute_value on every line, so the pass has search marks to set as well as those of
    // the word at the caret.
    highlighter.set_search(QStringLiteral("compute_\\w+"), {true, false, true});
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        const long line = 50'000 + run * 100;
        editor->send(SB::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(line - 10));
        // Every line here begins with "my $count", so 4 bytes in is the position right after "$",
        // at the start of the word.
        editor->send(
            SB::SCI_GOTOPOS,
            static_cast<unsigned long>(
                editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) + 4));
        QElapsedTimer t;
        t.start();
        // Called directly, so the figure is the pass itself and not the wait for an idle moment.
        // Scrolling and moving the caret are done before the timer starts.
        highlighter.update_marks();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("marks of the word at the caret and the search, %.1f MB: %.2f ms per pass "
                "(median of 9)\n",
                editor->length() / 1e6, median(times));
    return 0;
}
