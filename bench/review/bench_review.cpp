// Figures for formatting and review: what TidyRunner and CriticRunner add to perltidy's and
// perlcritic's own time on a 5,000-line script, and the longest the event loop waits while
// they run. Run from a RelWithDebInfo build. The machine is shared: best and median of several
// rounds are printed.

#include "review/criticrunner.h"
#include "review/tidyrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

// 5,000 lines of badly laid out but valid code.
QByteArray script() {
    QByteArray code = "use strict;\nuse warnings;\n";
    int n = 0;
    while (code.count('\n') < 5000) {
        code += "sub f" + QByteArray::number(++n) +
                "{\nmy($a,$b)=@_;\nif($a>$b){\n"
                "return $a-$b;}\n   elsif ($a==$b) {return 0}\nmy @l=map{$_*2}($a..$b);\n"
                "return scalar(@l);\n}\n";
    }
    return code;
}

double runAlone(const QString &program, const QStringList &arguments, const QByteArray &input) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    process.readAll();
    return timer.nsecsElapsed() / 1e9;
}

// Runs start() and turns the event loop until done(), noting the longest gap between ticks
// of a 1 ms timer.
template <typename Runner, typename Result>
double runThrough(Runner &runner, void (Runner::*finished)(const Result &),
                  const std::function<void()> &start, double *worstGapMs) {
    QEventLoop loop;
    QObject::connect(&runner, finished, &loop, &QEventLoop::quit);
    QElapsedTimer gap;
    double worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = std::max(worst, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    QElapsedTimer timer;
    timer.start();
    gap.start();
    tick.start(1);
    start();
    loop.exec();
    *worstGapMs = std::max(*worstGapMs, worst);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QByteArray code = script();
    const QString folder = QDir::tempPath();
    constexpr int kRounds = 3;

    std::vector<double> alone, through;
    double worstGap = 0;
    review::TidyRunner tidy;
    for (int round = 0; round < kRounds; ++round) {
        alone.push_back(runAlone(QStringLiteral("perltidy"), {"-st", "-se", "-i=4"}, code));
        through.push_back(runThrough(
            tidy, &review::TidyRunner::finished,
            [&] { tidy.start(code, text::Encoding::Utf8, folder, 4); }, &worstGap));
    }
    std::printf("perltidy, 5,000 lines: alone best %.3f s median %.3f s; through TidyRunner "
                "best %.3f s median %.3f s; worst event-loop gap %.1f ms\n",
                best(alone), median(alone), best(through), median(through), worstGap);

    alone.clear();
    through.clear();
    worstGap = 0;
    review::CriticRunner critic;
    critic.set_timeout(600000);
    for (int round = 0; round < kRounds; ++round) {
        alone.push_back(runAlone(QStringLiteral("perlcritic"),
                                 {"--quiet", "--severity", "4", "--verbose", "%l:%c:%p\\n"}, code));
        through.push_back(runThrough(
            critic, &review::CriticRunner::finished, [&] { critic.start_text(code, folder); },
            &worstGap));
    }
    std::printf("perlcritic, 5,000 lines: alone best %.3f s median %.3f s; through "
                "CriticRunner best %.3f s median %.3f s; worst event-loop gap %.1f ms\n",
                best(alone), median(alone), best(through), median(through), worstGap);
    return 0;
}
