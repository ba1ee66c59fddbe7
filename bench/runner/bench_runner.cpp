// Figures for the run panel, through the real main window: F5 on a saved script until its first
// output is shown, against `perl FILE` started from a shell; 100 MB shown live against perl
// writing to /dev/null, the worst event-loop gap while it floods, 20 MB shown, one 1 MB line
// shown, reading perl's messages at the end of a flood of them, and the program's CPU use while a
// script sleeps. Run from a RelWithDebInfo build; it works in a temporary directory.

#include "app/mainwindow.h"
#include "documents/documentcommands.h"
#include "editor/editorcontrol.h"
#include "runner/outputview.h"
#include "runner/scriptprocess.h"
#include "runner/scriptrunner.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double kMiB = 1024 * 1024;

double seconds(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e9;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto s = [](const timeval &tv) { return tv.tv_sec + tv.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

struct Shown {
    double total = 0;    // from "执行" until the run has ended and the view has painted
    double worstGap = 0; // longest wait of a 5 ms timer while the run went on
    int longGaps = 0;    // waits over 50 ms
    int ticks = 0;
    qint64 bytes = 0; // of text in the view
};

// Runs the editor's script through "执行" and waits for its end, keeping a 5 ms timer going to
// see how long the event loop is ever away.
Shown runInWindow(app::MainWindow &window, const QByteArray &script) {
    window.codeEditor()->setEncoding(text::Encoding::Utf8);
    window.codeEditor()->setDocumentBytes(script);
    Shown shown;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = seconds(sinceTick);
        shown.worstGap = std::max(shown.worstGap, gap);
        shown.longGaps += gap > 0.050;
        ++shown.ticks;
        sinceTick.restart();
    });
    QEventLoop loop;
    QObject::connect(window.runner(), &runner::ScriptRunner::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    window.menuAction(QStringLiteral("执行"))->trigger();
    if (window.runner()->isRunning())
        loop.exec();
    window.outputBox()->view()->viewport()->repaint();
    shown.total = seconds(clock);
    ticker.stop();
    shown.bytes = window.outputBox()->length();
    return shown;
}

double perlToDevNull(const QString &file) {
    QElapsedTimer clock;
    clock.start();
    QProcess perl;
    perl.setStandardOutputFile(QProcess::nullDevice());
    perl.start(QStringLiteral("perl"), {file});
    perl.waitForFinished(-1);
    return seconds(clock);
}

// The terminal alone, without decoding or the view: how much of the time is the kernel's.
double terminalOnly(const QString &command) {
    runner::ScriptProcess process;
    qint64 bytes = 0;
    QEventLoop loop;
    QObject::connect(&process, &runner::ScriptProcess::outputReady,
                     [&] { bytes += process.takeOutput().size(); });
    QObject::connect(&process, &runner::ScriptProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    process.start(command);
    loop.exec();
    return seconds(clock);
}

void flood(app::MainWindow &window) {
    const QByteArray script = "my $line = ('x' x 1023) . \"\\n\";\nprint $line for 1 .. 102400;\n";
    QFile file(QStringLiteral("flood.pl"));
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return;
    file.close();
    std::vector<double> devNull, terminal, live, gaps;
    qint64 bytes = 0;
    int longGaps = 0, ticks = 0;
    for (int round = 0; round < 5; ++round) {
        devNull.push_back(perlToDevNull(QStringLiteral("flood.pl")));
        terminal.push_back(terminalOnly(QStringLiteral("exec perl flood.pl")));
        const Shown shown = runInWindow(window, script);
        live.push_back(shown.total);
        gaps.push_back(shown.worstGap);
        longGaps += shown.longGaps;
        ticks += shown.ticks;
        bytes = shown.bytes;
    }
    const double mb = bytes / kMiB;
    std::printf("100 MB live: %.1f MiB shown; perl > /dev/null best %.3f s median %.3f s; "
                "terminal only (no view) best %.3f s median %.3f s; shown live best %.3f s "
                "(%.0f MiB/s) median %.3f s; rate ratio best/best %.2f, median/median %.2f "
                "(goal >= 0.50)\n",
                mb, best(devNull), median(devNull), best(terminal), median(terminal), best(live),
                mb / best(live), median(live), best(devNull) / best(live),
                median(devNull) / median(live));
    std::printf("event loop during the flood: worst gap %.1f ms, median of rounds %.1f ms "
                "(goal <= 50 ms); %d of %d timer ticks came over 50 ms late\n",
                *std::max_element(gaps.begin(), gaps.end()) * 1e3, median(gaps) * 1e3, longGaps,
                ticks);
}

void shownWithin(app::MainWindow &window, const char *label, const QByteArray &script,
                 const char *goal) {
    std::vector<double> times, gaps;
    qint64 bytes = 0;
    for (int round = 0; round < 3; ++round) {
        const Shown shown = runInWindow(window, script);
        times.push_back(shown.total);
        gaps.push_back(shown.worstGap);
        bytes = shown.bytes;
    }
    std::printf("%s: %.1f MiB shown and painted in best %.3f s, median %.3f s (goal %s); "
                "worst event-loop gap %.1f ms\n",
                label, bytes / kMiB, best(times), median(times), goal,
                *std::max_element(gaps.begin(), gaps.end()) * 1e3);
}

// A run ending in a flood of perl's messages: what reading, marking and explaining the end of
// its output costs when the run ends (the window does nothing else meanwhile).
void messagesAtTheEnd(app::MainWindow &window, const char *label, const QByteArray &script) {
    QElapsedTimer handler;
    std::vector<double> times;
    const auto started =
        QObject::connect(window.runner(), &runner::ScriptRunner::runningChanged, [&](bool running) {
            if (!running)
                handler.start();
        });
    // Connected after the window's own handler, so it runs once that has finished.
    const auto ended = QObject::connect(window.runner(), &runner::ScriptRunner::finished,
                                        [&] { times.push_back(seconds(handler)); });
    std::vector<double> totals;
    qint64 bytes = 0;
    for (int round = 0; round < 3; ++round) {
        const Shown shown = runInWindow(window, script);
        totals.push_back(shown.total);
        bytes = shown.bytes;
    }
    QObject::disconnect(started);
    QObject::disconnect(ended);
    std::printf("%s: %.1f MiB of output; its end read, marked and explained in best %.3f s, "
                "median %.3f s; whole run best %.3f s\n",
                label, bytes / kMiB, best(times), median(times), best(totals));
}

// F5 on a saved script that prints at once, until its first output is in the view, against
// /bin/sh -c "perl FILE" until its first byte is read; 20 rounds each, taken in turns.
void firstOutput(app::MainWindow &window) {
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("first.pl"));
    {
        QFile f(file);
        // Unbuffered, so that a pipe gets the byte as soon as a terminal does.
        if (!f.open(QIODevice::WriteOnly) || f.write("$| = 1;\nprint \"ready\\n\";\n") < 0)
            return;
    }
    if (!window.open_file(file))
        return;
    std::vector<double> shell, shown;
    for (int round = 0; round < 20; ++round) {
        {
            QProcess sh;
            sh.setProcessChannelMode(QProcess::MergedChannels);
            QElapsedTimer clock;
            double first = -1;
            QEventLoop loop;
            QObject::connect(&sh, &QProcess::readyRead, [&] {
                if (first < 0)
                    first = seconds(clock);
            });
            QObject::connect(&sh, &QProcess::finished, &loop, &QEventLoop::quit);
            clock.start();
            sh.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("perl ") + file});
            loop.exec();
            shell.push_back(first);
        }
        {
            QElapsedTimer clock;
            double first = -1;
            QEventLoop loop;
            runner::ScriptRunner *runner = window.runner();
            // Connected once the run has its process, so after the runner's own handler.
            const auto started =
                QObject::connect(runner, &runner::ScriptRunner::runningChanged, [&](bool running) {
                    if (!running || !runner->process())
                        return;
                    QObject::connect(runner->process(), &runner::ScriptProcess::outputReady, [&] {
                        if (first < 0 && window.outputBox()->length() > 0)
                            first = seconds(clock);
                    });
                });
            const auto ended = QObject::connect(runner, &runner::ScriptRunner::finished, [&] {
                if (first < 0)
                    first = seconds(clock);
                loop.quit();
            });
            clock.start();
            window.menuAction(QStringLiteral("执行"))->trigger();
            if (runner->isRunning())
                loop.exec();
            QObject::disconnect(started);
            QObject::disconnect(ended);
            shown.push_back(first);
        }
    }
    std::printf("F5 to first output shown: median %.2f ms, best %.2f ms; perl FILE from a shell "
                "to first byte: median %.2f ms, best %.2f ms; ratio of medians %.2f (goal <= "
                "1.2)\n",
                median(shown) * 1e3, best(shown) * 1e3, median(shell) * 1e3, best(shell) * 1e3,
                median(shown) / median(shell));
    window.documents()->new_document(); // the other figures run new text
}

void sleepingCpu(app::MainWindow &window) {
    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    runInWindow(window, "sleep 10;\n");
    const double wall = seconds(clock);
    const double cpu = cpuSeconds() - cpu0;
    std::printf("sleeping script: %.2f s; program used %.4f s CPU = %.3f %% of a core "
                "(goal < 1 %%)\n",
                wall, cpu, 100.0 * cpu / wall);
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    app::MainWindow window;
    window.show();
    QCoreApplication::processEvents();

    if (qEnvironmentVariableIsSet("BENCH_FIRST_OUTPUT_ONLY")) {
        firstOutput(window);
        return 0;
    }
    firstOutput(window);
    flood(window);
    shownWithin(window, "20 MB in 80-byte lines", "print ('y' x 79, \"\\n\") for 1 .. 262144;\n",
                "< 1 s");
    shownWithin(window, "20 MB of Chinese", "print ('中文' x 19, \"abc\\n\") for 1 .. 262144;\n",
                "< 1 s");
    shownWithin(window, "one 1 MB line without line breaks", "print 'z' x 1048576;\n", "< 0.3 s");
    messagesAtTheEnd(window, "200,000 explained warnings",
                     "use warnings;\nmy $x;\nfor (1 .. 200000) { my $s = \"a\" . $x }\n");
    messagesAtTheEnd(window, "200,000 messages no entry explains",
                     "for (1 .. 200000) { warn \"mystery $_\" }\n");
    sleepingCpu(window);
    return 0;
}
