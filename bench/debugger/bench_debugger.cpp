// Figures for the debugger: 单步跳过 through the real window until the arrow is on the next line
// and the variables page is refilled (50 variables in scope); a loop run under the debugger with
// breakpoints that are not hit, against plain perl and perl's own debugger run through
// (PERLDB_OPTS=NonStop=1) on the same loop; expanding a hash of 100,000 keys to its first 100.
// Run from a RelWithDebInfo build (the debugger module is found in build/data/perl).

#include "app/mainwindow.h"
#include "debugger/breakpointmarks.h"
#include "debugger/debugcontroller.h"
#include "debugger/debugpage.h"
#include "debugger/debugsession.h"
#include "editor/editorcontrol.h"
#include "linemarks/linemarkers.h"
#include "runner/scriptrunner.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Filled by main from module_folder() before any figure runs; overheadFigure and expandFigure hand
// it to perlArguments().
QString g_module;

// Takes a copy, so the caller's samples keep their order. v must hold at least one sample; with an
// even count the upper of the two middle ones is taken, as in index 15 of 30.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A short write counts as failure. The file closes when f goes out of scope, so perl finds all the
// bytes there.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Spins the event loop until done() or the time runs out.
bool waitFor(const std::function<bool()> &done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // handling an event.
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // The 5 ms limit brings control back to done() and the clock even when events keep coming.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Drives the real window by its actions: sets a breakpoint, starts the debugger, then times 30
// steps one by one. A step counts as finished when both the session and the variables tree have
// caught up.
void stepFigure(const QString &dir) {
    QByteArray script = "use strict;\n";
    for (int i = 0; i < 50; ++i)
        script += "my $v" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
    for (int i = 0; i < 40; ++i)
        script += "$v" + QByteArray::number(i) + "++;\n";
    const QString file = dir + "/step.pl";
    writeFile(file, script);
    // A stop on entry would satisfy the isStopped() wait below before any of the variables had its
    // value.
    QSettings().setValue("debugger/stopOnEntry", false);
    app::MainWindow window;
    window.show();
    window.open_file(file);
    debugger::DebugController *c = window.debugController();
    // Stopped where all 50 are in scope: the first of the increments.
    linemarks::go_to_line(*window.codeEditor(), 51);
    c->actions().toggleBreakpoint->trigger();
    c->actions().debug->trigger();
    // session() is tested first because the polling starts right after the action is triggered.
    if (!waitFor([&] { return c->session() && c->session()->isStopped(); })) {
        std::printf("step: the debugger did not stop\n");
        return;
    }
    QTreeWidget *vars = c->page()->variablesTree();
    // Lets the first filling of the tree finish, so that its rows are not taken for the refill of
    // the first step.
    waitFor([&] { return vars->topLevelItemCount() >= 50; });
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
        // value(0) is the top frame, and gives a default one if the stack is empty. With one
        // statement on each line, a finished step must land on before + 1.
        const int before = c->session()->lastStop().stack.value(0).line;
        bool refilled = false;
        // The 50 rows of the previous stop may still be in the tree, so a count alone proves
        // nothing. The flag is set only by an insertion after this point, and only once the tree
        // has 50 rows again.
        QMetaObject::Connection conn =
            QObject::connect(vars->model(), &QAbstractItemModel::rowsInserted,
                             [&] { refilled = vars->topLevelItemCount() >= 50; });
        QElapsedTimer t;
        t.start();
        c->actions().stepOver->trigger();
        waitFor([&] {
            return refilled && c->session()->isStopped() &&
                   c->session()->lastStop().stack.value(0).line == before + 1;
        });
        times.push_back(t.nsecsElapsed() / 1e6);
        // The lambda holds a reference to this turn's refilled, so it must be gone before the next
        // turn.
        QObject::disconnect(conn);
    }
    std::printf(
        "单步跳过 to arrow and variables refreshed (50 in scope): median %.1f ms, worst %.1f ms "
        "(goal <= 50 ms)\n",
        median(times), *std::max_element(times.begin(), times.end()));
    // The script is still held in the middle of its increments; it is ended before the window is
    // destroyed.
    window.runner()->stop_and_wait();
}

// Wall time in seconds, perl's own start included. Waiting goes through the event loop, not
// waitForFinished(), so that a DebugSession living in this thread can serve the child while it
// runs.
double timeProcess(const QStringList &argv, const QProcessEnvironment &env, const QString &dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(env);
    // With input and output on the null device, neither a prompt nor the speed of a terminal gets
    // into the time.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start("/usr/bin/perl", argv);
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 600000);
    return t.nsecsElapsed() / 1e9;
}

void overheadFigure(const QString &dir) {
    const QString file = dir + "/loop.pl";
    writeFile(file, "my $total = 0;\n"
                    "sub add { my ($a, $b) = @_; return $a + $b }\n"
                    "for my $i (1 .. 1_000_000) {\n"
                    "    $total = add($total, $i);\n"
                    "    if ($total < 0) {\n"
                    "        print \"never\\n\";\n"
                    "    }\n"
                    "}\n"
                    "print \"$total\\n\";\n");
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment nonStop = env;
    nonStop.insert("PERLDB_OPTS", "NonStop=1");
    std::vector<double> plain, standard, ours;
    // The three ways take turns within a round, so a change in the machine's load falls on all of
    // them.
    for (int round = 0; round < 3; ++round) {
        plain.push_back(timeProcess({file}, env, dir));
        standard.push_back(timeProcess({"-d", file}, nonStop, dir));
        debugger::DebugSession session;
        QString error;
        // The session listens before its arguments are built and perl is started, so it is ready
        // when the child comes up.
        session.listen(&error);
        session.setOptions(false, true, text::Encoding::Utf8);
        session.setBreakpoint({1, QFileInfo(file).canonicalFilePath(), 6, {}, true});
        session.setBreakpoint({2, QFileInfo(file).canonicalFilePath(), 5, "$i < 0", false});
        // Gets the plain environment: PERLDB_OPTS is meant for perl's own debugger alone.
        ours.push_back(timeProcess(session.perlArguments(g_module) + QStringList{file}, env, dir));
    }
    const double s = median(standard), o = median(ours);
    std::printf("1,000,000 loop iterations with a sub call: plain perl %.2f s, perl -d (NonStop) "
                "%.2f s, under our debugger with breakpoints not hit %.2f s = %.2f x the standard "
                "debugger (goal <= 1.5)\n",
                median(plain), s, o, o / s);
}

// Times one request to a stopped perl, from expand() until its callback has run. Every round has
// its own session and process, so nothing fetched earlier can shorten a later round.
void expandFigure(const QString &dir) {
    const QString file = dir + "/wide.pl";
    writeFile(file, "my %wide = map { (\"key$_\" => $_) } 1 .. 100_000;\nprint 1;\n");
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        debugger::DebugSession session;
        QString error;
        session.listen(&error);
        session.setOptions(false, true, text::Encoding::Utf8);
        session.setBreakpoint({1, QFileInfo(file).canonicalFilePath(), 2, {}, true});
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("/usr/bin/perl", session.perlArguments(g_module) + QStringList{file});
        waitFor([&] { return session.isStopped(); });
        int handle = -1;
        bool have = false;
        // The answer arrives by callback, which writes to locals of this round; the wait on have
        // keeps them alive until then. handle stays -1 if no variable is called %wide.
        session.variables(0, [&](const debugger::Variables &v) {
            for (const auto &n : v.nodes)
                if (n.name == "%wide")
                    handle = n.handle;
            have = true;
        });
        waitFor([&] { return have; });
        bool expanded = false;
        qsizetype shown = 0;
        QElapsedTimer t;
        t.start();
        session.expand(handle, 0, [&](const debugger::Children &c) {
            shown = c.nodes.size();
            expanded = true;
        });
        waitFor([&] { return expanded; });
        times.push_back(t.nsecsElapsed() / 1e6);
        // A time for any other number of children would not be the figure announced, so the count
        // is reported.
        if (shown != 100)
            std::printf("expand: %lld shown\n", static_cast<long long>(shown));
        // Lets the script run to its end, so that the wait below sees perl exit by itself.
        session.continue_run();
        p.waitForFinished(30000);
    }
    std::printf(
        "expanding a hash of 100,000 keys to its first 100: median %.1f ms (goal <= 100 ms)\n",
        median(times));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Line buffering shows each figure as soon as it is printed, even into a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication::setOrganizationName("Tarvolen");
    QCoreApplication::setApplicationName("bench_debugger");
    QTemporaryDir dir;
    QTemporaryDir config;
    // Sends the settings to a temporary folder. It has to come before the first QSettings object,
    // as the path does not change for existing ones.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    // The program finds its data (the debugger module) below the current folder.
    const QString build = QCoreApplication::applicationDirPath() + "/../..";
    QFile::link(QDir(build).absoluteFilePath("data"), dir.filePath("data"));
    // module_folder() is called after this, since the data link is found through the current
    // folder.
    QDir::setCurrent(dir.path());
    g_module = debugger::module_folder();
    if (g_module.isEmpty()) {
        std::printf("the debugger module was not found\n");
        return 1;
    }
    expandFigure(dir.path());
    overheadFigure(dir.path());
    stepFigure(dir.path());
    return 0;
}
