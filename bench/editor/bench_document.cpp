// Opens a 10 MB GBK Perl file through the real open command and saves it back; prints the times.

#include "app/mainwindow.h"
#include "documents/documentcommands.h"
#include "editor/editorcontrol.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Answers every file dialog with one path.
class FixedPath : public platform::Dialogs {
public:
    // main points this at the input before opening and at the output before saving, so one object
    // answers both commands.
    QString path;
    platform::Button messageBox(const QString &, platform::Buttons buttons, platform::Icon,
                                const QString &) override {
        // Replacing the saved file of the last round is agreed to.
        return buttons == platform::Buttons::YesNo ? platform::Button::Yes : platform::Button::Ok;
    }
    std::optional<QString> inputBox(const QString &, const QString &) override { return {}; }
    std::optional<QString> fileDialog(const platform::FileDialogRequest &) override { return path; }
    std::optional<QStringList> openFileNames(const platform::FileDialogRequest &) override {
        return QStringList{path};
    }
    QAction *popupMenu(QMenu *, const QPoint &) override { return nullptr; }
};

// Repeats a two-line block until the text has at least size bytes. Whole blocks are appended, so
// no double-byte character or CRLF is cut, and the result may run past size by less than one
// block. The reserve covers that excess, so the buffer is not reallocated while it grows.
QByteArray makeGbkScript(qsizetype size) {
    const QByteArray line(
        "my $\xD0\xD5\xC3\xFB = \"\xD5\xC5\xC8\xFD\"; # \xD7\xA2\xCA\xCD comment text\r\n"
        "print \"value: $x\\n\" if $x > 10;\r\n");
    QByteArray out;
    out.reserve(size + line.size());
    while (out.size() < size)
        out += line;
    return out;
}

// Sorts its own copy, so the caller's timings keep their order. With five rounds the result is
// v[2]; the vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("big.pl"));
    const QString out = dir.filePath(QStringLiteral("saved.pl"));
    const QByteArray bytes = makeGbkScript(10 * 1024 * 1024);
    {
        // The block ends the life of f, which closes the file and flushes it to disk before the
        // first open command reads it.
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    // The raw pointer is kept because path changes during the rounds, while setDialogs takes over
    // ownership. It must not be deleted here.
    auto *dialogs = new FixedPath;
    platform::setDialogs(std::unique_ptr<platform::Dialogs>(dialogs));
    app::MainWindow window;
    std::vector<double> openMs, saveMs;
    for (int run = 0; run < 5; ++run) {
        dialogs->path = in;
        QElapsedTimer t;
        t.start();
        window.documents()->open_document();
        openMs.push_back(t.nsecsElapsed() / 1e6);
        dialogs->path = out;
        t.restart();
        window.documents()->save_document_as();
        // Closing the document comes after both readings, so its cost is in neither figure.
        saveMs.push_back(t.nsecsElapsed() / 1e6);
        // The next round reads the file again instead of switching to its tab.
        window.documents()->close_current();
    }
    QFile saved(out);
    saved.open(QIODevice::ReadOnly);
    // Compares what the last round saved with the generated bytes. If the file could not be
    // opened, readAll gives nothing and the result is false, which also makes the exit status 1.
    const bool identical = saved.readAll() == bytes;
    std::printf(
        "10 MB GBK file: open %.0f ms, save %.0f ms (median of 5); saved file identical: %s\n",
        median(openMs), median(saveMs), identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
