// Figures for "格式化代码" and "代码审查" through the real main window on a 5,000-line script:
// the longest the window's event loop waits while a review runs, how long after perlcritic
// ends its marks are on the code, and what formatting adds to perltidy's own time (timed by
// wrappers around the tools, so a busy machine's slower perltidy does not count). Run from a
// RelWithDebInfo build; the machine is shared, so best and median of several rounds are shown.
// perlcritic's output at severity 1 is kept and then replayed by a stand-in several times, which
// times the handling of the same thousands of findings without minutes of perlcritic per round.
// bench_reviewwindow --replay FILE replays FILE and times nothing else; a full run keeps the
// output it replays in FILE when TARVOLEN_BENCH_KEEP=FILE is set.

#include "app/mainwindow.h"
#include "editing/preferences.h"
#include "editor/editorcontrol.h"
#include "review/reviewcontroller.h"
#include "review/reviewmarks.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

qint64 wallNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// 5,000 lines of badly laid out but valid code.
QByteArray script() {
    QByteArray code = "use strict;\nuse warnings;\n";
    int n = 0;
    while (code.count('\n') < 5000) {
        code += "sub f" + QByteArray::number(++n) +
                "{\nmy($a,$b)=@_;\nif($a>$b){\n"
                "return $a-$b;}\n   elsif ($a==$b) {return 0}\nmy @l=map{$_*2}($a..$b);\n"
                "open(FH, \"<$a\");\nreturn scalar(@l);\n}\n";
    }
    return code;
}

struct Timed {
    double seconds = 0;
    double worstGapMs = 0;
    double startMs = 0;                          // the command's own handler, which starts the tool
    std::vector<std::pair<qint64, double>> gaps; // wall-clock end of each gap over 20 ms, its ms
    // The worst gap that ended before (or after) a moment in wall-clock time.
    double worstBefore(qint64 at, bool before) const {
        double worst = 0;
        for (const auto &[end, ms] : gaps)
            if ((end < at) == before)
                worst = std::max(worst, ms);
        return worst;
    }
};

// Triggers action and turns the event loop until the controller reports, noting the longest
// gap between ticks of a 1 ms timer.
template <typename Result>
Timed runThrough(QAction *action, review::ReviewController *controller,
                 void (review::ReviewController::*finished)(const Result &)) {
    QEventLoop loop;
    QObject::connect(controller, finished, &loop, &QEventLoop::quit);
    Timed timed;
    QElapsedTimer gap;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double ms = gap.nsecsElapsed() / 1e6;
        timed.worstGapMs = std::max(timed.worstGapMs, ms);
        if (ms > 20)
            timed.gaps.emplace_back(wallNs(), ms);
        gap.restart();
    });
    QElapsedTimer timer;
    timer.start();
    gap.start();
    tick.start(1);
    action->trigger();
    timed.startMs = timer.nsecsElapsed() / 1e6;
    loop.exec();
    // The handler that ended the loop has no tick after it: its gap is closed here.
    const double last = gap.nsecsElapsed() / 1e6;
    timed.worstGapMs = std::max(timed.worstGapMs, last);
    timed.gaps.emplace_back(wallNs(), last);
    timed.seconds = timer.nsecsElapsed() / 1e9;
    return timed;
}

double runAlone(const QString &program, const QStringList &arguments, const QByteArray &input,
                const QString &folder) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    process.readAll();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolenBench"));
    constexpr int kRounds = 3;
    constexpr int kReplayRounds = 7;
    const QByteArray code = script();
    const QString path = home.filePath(QStringLiteral("big.pl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(code) != code.size())
            return 1;
    }
    // The tools behind wrappers that note, in wall-clock time, when they started and ended.
    auto executable = [](const QString &path, const QString &body) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(QStringLiteral("#!/bin/sh\n").toUtf8() + body.toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return path;
    };
    // perlcritic's output is kept (it prints its findings at its end anyway) to be replayed.
    auto wrap = [&](const QString &tool, bool keepOutput) {
        const QString wrapper = home.filePath(tool);
        return executable(
            wrapper,
            QStringLiteral("date +%s%N > '%1.start'\n%2 \"$@\"%3\nrc=$?\n"
                           "date +%s%N > '%1.end'\n%4exit $rc\n")
                .arg(wrapper, QStandardPaths::findExecutable(tool),
                     keepOutput ? QStringLiteral(" > '%1.out'").arg(wrapper) : QString(),
                     keepOutput ? QStringLiteral("cat '%1.out'\n").arg(wrapper) : QString()));
    };
    auto stamp = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    };
    const QString critic = wrap(QStringLiteral("perlcritic"), true);
    const QString tidy = wrap(QStringLiteral("perltidy"), false);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype replayAt = arguments.indexOf(QStringLiteral("--replay"));
    const QString replayOnly = replayAt > 0 ? arguments.value(replayAt + 1) : QString();

    app::MainWindow window;
    window.show();
    if (!window.open_file(path))
        return 1;
    // The first paint and lexing of the file are not the review's.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    review::ReviewController *controller = window.reviewer();
    controller->critic()->set_program(critic);
    controller->tidy()->set_program(tidy);
    controller->critic()->set_timeout(600000);

    // Rounds of 代码审查 at a severity with the program set for perlcritic; prints the figures.
    auto reviewRounds = [&](const char *what, int severity, int rounds) {
        editing::Preferences preferences;
        preferences.reviewSeverity = severity;
        preferences.save();
        std::vector<double> total, marksAfter;
        double worstGap = 0, worstWhileRunning = 0, worstAfter = 0, worstStart = 0;
        size_t marked = 0;
        for (int round = 0; round < rounds; ++round) {
            qint64 reviewedAt = 0;
            const auto connection =
                QObject::connect(controller, &review::ReviewController::reviewFinished,
                                 [&](const review::CriticResult &) { reviewedAt = wallNs(); });
            const Timed timed = runThrough(controller->reviewAction(), controller,
                                           &review::ReviewController::reviewFinished);
            QObject::disconnect(connection);
            const qint64 endedAt = stamp(critic + QStringLiteral(".end"));
            total.push_back(timed.seconds);
            marksAfter.push_back((reviewedAt - endedAt) / 1e6);
            worstGap = std::max(worstGap, timed.worstGapMs);
            worstWhileRunning = std::max(worstWhileRunning, timed.worstBefore(endedAt, true));
            worstAfter = std::max(worstAfter, timed.worstBefore(endedAt, false));
            worstStart = std::max(worstStart, timed.startMs);
            marked = controller->marks()->marked_lines().size();
        }
        std::printf("%s, 5,000 lines, severity %d (%zu lines marked), %d round(s): best %.3f s "
                    "median %.3f s; worst event-loop gap %.1f ms (while perlcritic ran %.1f ms, "
                    "of which starting it %.1f ms; after it ended %.1f ms); marks on the code "
                    "after perlcritic ended: best %.1f ms median %.1f ms\n",
                    what, severity, marked, rounds, best(total), median(total), worstGap,
                    worstWhileRunning, worstStart, worstAfter, best(marksAfter),
                    median(marksAfter));
        std::fflush(stdout);
    };
    // A stand-in that prints what perlcritic printed before, noting its end as the wrapper does.
    auto replay = [&](const QString &output) {
        controller->critic()->set_program(
            executable(home.filePath(QStringLiteral("replay")),
                       QStringLiteral("cat > /dev/null\ndate +%s%N > '%1.end'\ncat '%2'\nexit 2\n")
                           .arg(critic, output)));
        reviewRounds("review replayed", 1, kReplayRounds);
    };
    if (!replayOnly.isEmpty()) {
        replay(replayOnly);
        return 0;
    }

    reviewRounds("review", 4, kRounds);
    // Every policy on 5,000 lines takes minutes: one round of it, then its output replayed.
    reviewRounds("review", 1, 1);
    const QString kept = home.filePath(QStringLiteral("severity1.out"));
    QFile::remove(kept);
    QFile::copy(critic + QStringLiteral(".out"), kept);
    if (qEnvironmentVariableIsSet("TARVOLEN_BENCH_KEEP"))
        QFile::copy(kept, qEnvironmentVariable("TARVOLEN_BENCH_KEEP"));
    replay(kept);
    controller->critic()->set_program(critic);

    // Formatting: perltidy alone against the command, which also hands the text over, replaces
    // it as one undo step and keeps the caret's line. Each round formats the messy text again.
    editor::EditorControl *editor = window.codeEditor();
    editor->send(QsciScintillaBase::SCI_SETUSETABS, 0);
    editor->send(QsciScintillaBase::SCI_SETINDENT, 4);
    std::vector<double> alone, through, added;
    double worstGap = 0;
    for (int round = 0; round < kRounds; ++round) {
        editor->setDocumentBytes(code);
        editor->gotoLine(2500);
        alone.push_back(
            runAlone(QStringLiteral("perltidy"), {"-st", "-se", "-i=4"}, code, home.path()));
        const Timed timed = runThrough(controller->formatAction(), controller,
                                       &review::ReviewController::formatFinished);
        through.push_back(timed.seconds);
        // What the command spent besides perltidy's own run (the wrapper's shell included).
        const double inside =
            (stamp(tidy + QStringLiteral(".end")) - stamp(tidy + QStringLiteral(".start"))) / 1e9;
        added.push_back((timed.seconds - inside) * 1000);
        worstGap = std::max(worstGap, timed.worstGapMs);
    }
    std::printf("format, 5,000 lines: perltidy alone best %.3f s median %.3f s; through the "
                "command best %.3f s median %.3f s; added over perltidy's own run best %.1f ms "
                "median %.1f ms; worst event-loop gap %.1f ms\n",
                best(alone), median(alone), best(through), median(through), best(added),
                median(added), worstGap);
    return 0;
}
