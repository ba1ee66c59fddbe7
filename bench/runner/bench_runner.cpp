// Figures for the script runner: capture rate against perl writing to /dev/null, the program's
// CPU use while a script sleeps, and the time to show 20 MB of output in the real window.
// Run from a RelWithDebInfo build; it works in a temporary directory.

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "runner/outputcapture.h"
#include "runner/scriptrunner.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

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

// 100 MiB in 1 KiB lines. The machine is shared, so both figures are taken over several
// alternating rounds; best and median are printed.
void captureRate() {
    if (!writeFile(QStringLiteral("big.pl"),
                   "my $line = ('x' x 1023) . \"\\n\";\nprint $line for 1 .. 102400;\n"))
        return;
    std::vector<double> devNull, captured;
    qsizetype size = 0;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        runner::capture_output(QStringLiteral("perl big.pl > /dev/null"));
        devNull.push_back(seconds(t));
        t.restart();
        const runner::CapturedOutput out = runner::capture_output(QStringLiteral("perl big.pl"));
        captured.push_back(seconds(t));
        size = out.output.size();
    }
    const double mb = double(size) / kMiB;
    const double bestNull = *std::min_element(devNull.begin(), devNull.end());
    const double bestCapture = *std::min_element(captured.begin(), captured.end());
    std::printf("capture %.1f MiB: perl > /dev/null best %.3f s, median %.3f s; captured best "
                "%.3f s (%.0f MiB/s), median %.3f s; rate ratio best/best %.2f, median/median "
                "%.2f (goal >= 0.50)\n",
                mb, bestNull, median(devNull), bestCapture, mb / bestCapture, median(captured),
                bestNull / bestCapture, median(devNull) / median(captured));
}

void idleCpu() {
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    runner::capture_output(QStringLiteral("perl -e 'sleep 10'"));
    const double wall = seconds(t);
    const double cpu = cpuSeconds() - cpu0;
    std::printf("idle: script slept %.2f s; program used %.4f s CPU = %.3f %% of a core "
                "(goal < 2 %%)\n",
                wall, cpu, 100.0 * cpu / wall);
}

// Through the real window: run_script until the output box holds the text and has painted.
void showOutput(const char *label, const QByteArray &script, text::Encoding encoding) {
    app::MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    window.codeEditor()->setEncoding(encoding);
    window.codeEditor()->setDocumentBytes(script);

    QElapsedTimer t;
    t.start();
    window.runner()->run_script();
    const double run = seconds(t);
    QCoreApplication::processEvents();
    const double total = seconds(t);

    // With the output in hand: decoding, and for comparison a plain setPlainText of it.
    const QByteArray bytes = runner::capture_output(runner::kRunCommand).output.toByteArray();
    t.restart();
    const QString text = runner::decode_output(bytes, encoding);
    const double decode = seconds(t);
    t.restart();
    window.outputBox()->setPlainText(text);
    const double fill = seconds(t);
    t.restart();
    QCoreApplication::processEvents();
    const double paint = seconds(t);

    std::printf("show %s: %.1f MiB, %d lines; run_script %.3f s, shown and painted %.3f s "
                "(goal < 2 s); with the output in hand: decode %.3f s, setPlainText %.3f s "
                "(+ paint %.3f s)\n",
                label, double(bytes.size()) / kMiB, window.outputBox()->blockCount(), run, total,
                decode, fill, paint);
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;

    captureRate();
    idleCpu();
    // 20 MiB: 80-byte ASCII lines, then GBK text (decoded by the codec, not the fast UTF-8 path).
    showOutput("ASCII", "print ('y' x 79, \"\\n\") for 1 .. 262144;\n", text::Encoding::Gbk);
    showOutput("GBK Chinese", "print ('中文' x 19, \"abc\\n\") for 1 .. 262144;\n",
               text::Encoding::Gbk);
    return 0;
}
