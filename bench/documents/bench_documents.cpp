// Several documents in one window: the time to switch between two 10,000-line documents, the
// memory each further 10,000-line document costs beyond its text, and the time a 10-document
// session adds to the start.

#include "app/mainwindow.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "documents/session.h"
#include "editor/editorcontrol.h"

#include "../common/resident.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {
using SB = QsciScintillaBase;

// Each seed has its own range of names: seed 1 gives $value100000 to $value109999 for 10,000
// lines, seed 2 starts at $value200000. The ranges stay apart for up to 100,000 lines.
QByteArray script(int lines, int seed) {
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += "my $value" + QByteArray::number(seed * 100000 + i) +
               " = compute($x, 42); # 计算第 " + QByteArray::number(i) + " 行\n";
    return out;
}

// Freed heap pages can stay with the process; trimming hands back what it can first, so that
// earlier garbage does not blur the difference between two readings.
long residentKib() {
    malloc_trim(0);
    return resident_kib();
}

// Sorts a copy; v must not be empty. For the 200 switches this is index 100, the upper of the two
// middle samples.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// qFatal ends the program, so a path that is returned names a completely written file.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
} // namespace

int main(int argc, char **argv) {
    QStandardPaths::setTestModeEnabled(true); // the user's session stays untouched
    // Has to happen before the QApplication is built, which picks its platform then. A platform
    // chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;

    // Switching, painted each time.
    {
        // The window lives only in this block, so it and its documents are gone before memory is
        // measured.
        app::MainWindow window;
        window.show();
        QApplication::processEvents();
        documents::DocumentSet *set = window.documentSet();
        const QString a = writeFile(dir, QStringLiteral("a.pl"), script(10000, 1));
        const QString b = writeFile(dir, QStringLiteral("b.pl"), script(10000, 2));
        window.documents()->open_files({a, b});
        editor::EditorControl *e = window.codeEditor();
        set->setCurrent(set->findByPath(a));
        // send() acts on the document shown, so each caret is placed after its own setCurrent().
        // The two places lie far apart, so a switch also has to bring back a different part of the
        // text.
        e->send(SB::SCI_GOTOLINE, 5000);
        set->setCurrent(set->findByPath(b));
        e->send(SB::SCI_GOTOLINE, 9000);
        std::vector<double> ms;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            // i % 2 runs 0, 1, 0, 1, so each turn asks for the other of the first two documents.
            set->setCurrent(set->at(i % 2));
            // repaint() paints before it returns, where update() would only queue it; the painting
            // therefore falls inside the timed span.
            e->view()->viewport()->repaint();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("switch between two 10,000-line documents, painted: %.2f ms median, %.2f ms "
                    "worst (200 switches)\n",
                    median(ms), *std::max_element(ms.begin(), ms.end()));
    }

    // Memory of further documents.
    {
        app::MainWindow window;
        window.show();
        QApplication::processEvents();
        const int extra = 10;
        QStringList paths;
        qint64 textBytes = 0;
        // The files are made and their sizes added up before the first reading, so that generating
        // them does not fall between the two readings.
        for (int i = 0; i < extra; ++i) {
            const QByteArray bytes = script(10000, 10 + i);
            textBytes += bytes.size();
            paths << writeFile(dir, QStringLiteral("m%1.pl").arg(i), bytes);
        }
        // One document is opened ahead, so costs paid once for the first are already in the
        // reading before.
        window.documents()->open_file(writeFile(dir, QStringLiteral("first.pl"), script(10000, 9)));
        QApplication::processEvents();
        const long before = residentKib();
        window.documents()->open_files(paths);
        // Handles events still queued by the opening, so their memory is counted too.
        QApplication::processEvents();
        const long after = residentKib();
        // Both values are MiB for one document and can be subtracted: growth of 20,480 KiB over 10
        // documents is 2.00 MiB each.
        const double perDocument = (after - before) / 1024.0 / extra;
        const double text = textBytes / 1024.0 / 1024.0 / extra;
        std::printf("each further 10,000-line document: %.2f MiB resident, its text %.2f MiB, "
                    "beyond the text %.2f MiB\n",
                    perDocument, text, perDocument - text);
    }

    // A 10-document session at start.
    {
        QStringList paths;
        for (int i = 0; i < 10; ++i)
            paths << writeFile(dir, QStringLiteral("s%1.pl").arg(i), script(2000, 30 + i));
        {
            // Only prepares the stored session. Window and settings are destroyed at the end of
            // the block, before the first timed start.
            app::MainWindow window;
            window.documents()->open_files(paths);
            QSettings settings;
            documents::write_session(settings, documents::capture_session(*window.documentSet()));
        }
        // A window started with whatever session is stored: median start time over 7, and how
        // many documents it ended with.
        auto start = [](int &documents) {
            std::vector<double> ms;
            for (int round = 0; round < 7; ++round) {
                app::MainWindow window;
                // Started after the window is constructed, so the figure covers restoring, showing
                // and the first events.
                QElapsedTimer t;
                t.start();
                window.restore_session();
                window.show();
                QApplication::processEvents();
                ms.push_back(t.nsecsElapsed() / 1e6);
                // Overwritten in each round; the caller gets the count of the last.
                documents = window.documentSet()->count();
            }
            return ms;
        };
        int restored = 0, empty = 0;
        // Must run before the session is removed in the next statement; the second call then
        // measures the same start with nothing to restore.
        const std::vector<double> ms = start(restored);
        QSettings().remove(QStringLiteral("session"));
        const std::vector<double> bare = start(empty);
        // If fewer or more than 10 documents came back, the difference would not be the cost of
        // this session, so no figure is printed.
        if (restored != 10)
            return 1;
        std::printf("restoring a session of 10 documents of 2,000 lines adds %.1f ms (%.1f against "
                    "%.1f ms, median of 7)\n",
                    median(ms) - median(bare), median(ms), median(bare));
    }
    return 0;
}
