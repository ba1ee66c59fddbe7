/*
 * Runs one perl script under a DebugSession and lets a test follow it without an event loop of its
 * own. Signals of the process and the session fill output, ended, statuses and forks while the
 * test waits. The helpers turn the session's callbacks into return values by spinning Qt's event
 * loop until the answer is there or a time limit passes. Options and breakpoints go to session
 * first, then start() opens the channel and launches perl, and waitStop() comes before questions
 * about variables.
 */
#pragma once
// One script under the debugger for the protocol tests: its process, its output and what the
// channel reported, with waits for the answers.

#include "debugger/debugsession.h"
#include "runner/scriptprocess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace debugtest {

using debugger::Breakpoint;
using debugger::BreakpointStatus;
using debugger::Children;
using debugger::DebugSession;
using debugger::EvalResult;
using debugger::Variables;
using debugger::VarNode;

inline QString fixtures() {
    return qEnvironmentVariable("TARVOLEN_SOURCE_DIR") + QStringLiteral("/tests/debugger/fixtures");
}

inline QString moduleFolder() {
    return qEnvironmentVariable("TARVOLEN_BUILD_DIR") + "/data/perl";
}

// One script under the debugger: its process, its output and what the channel reported.
struct DebugRun {
    DebugSession session;
    runner::ScriptProcess process;
    QByteArray output;
    bool ended = false;
    QList<BreakpointStatus> statuses;
    QList<qint64> forks;

    DebugRun() {
        // The lambdas hold this, so a DebugRun has to stay where it was built; its QObject members
        // forbid copying as well.
        QObject::connect(&process, &runner::ScriptProcess::outputReady, &process,
                         [this] { output += process.takeOutput(); });
        QObject::connect(&process, &runner::ScriptProcess::finished, &process,
                         [this](const runner::RunEnd &) { ended = true; });
        QObject::connect(&session, &DebugSession::breakpointChanged, &session,
                         [this](const BreakpointStatus &s) { statuses.append(s); });
        QObject::connect(&session, &DebugSession::childForked, &session,
                         [this](qint64 pid) { forks.append(pid); });
    }

    bool start(const QString &script, const QString &folder, const QStringList &args = {},
               const QString &module = moduleFolder()) {
        QString error;
        if (!session.listen(&error)) {
            qWarning() << error;
            return false;
        }
        QStringList argv = session.perlArguments(module);
        // The -- ends perl's own options, so what follows is taken as the script's name even if it
        // began with a dash.
        argv << QStringLiteral("--") << script << args;
        return process.start(QStringLiteral("/usr/bin/perl"), argv, folder,
                             QProcessEnvironment::systemEnvironment());
    }

    // The value shown for a variable of the selected frame, by name.
    VarNode variable(const QString &name, int frame = 0) {
        std::optional<Variables> vars;
        session.variables(frame, [&](const Variables &v) { vars = v; });
        if (!QTest::qWaitFor([&] { return vars.has_value() || !session.isStopped(); }, 10000) ||
            !vars)
            return {};
        // Names carry their sigil, as in "$i" or "@_". A name not found gives an empty node, so
        // the caller's comparison fails.
        for (const VarNode &n : vars->nodes)
            if (n.name == name)
                return n;
        return {};
    }

    Children expand(int handle, qint64 offset = 0) {
        std::optional<Children> c;
        session.expand(handle, offset, [&](const Children &r) { c = r; });
        (void)QTest::qWaitFor([&] { return c.has_value(); }, 10000);
        return c.value_or(Children{});
    }

    EvalResult evaluate(const QString &expression, int frame = 0) {
        std::optional<EvalResult> r;
        session.evaluate(frame, expression, [&](const EvalResult &e) { r = e; });
        (void)QTest::qWaitFor([&] { return r.has_value(); }, 10000);
        return r.value_or(EvalResult{{}, QStringLiteral("no answer")});
    }

    // Waits for the next stop or the end; true when stopped.
    bool waitStop() {
        (void)QTest::qWaitFor([&] { return session.isStopped() || ended; }, 20000);
        // False means the script ended or 20 seconds passed without a stop. After a resume this
        // counts on isStopped() having turned false already, or the old stop would be taken for a
        // new one.
        return session.isStopped();
    }
    // Frame 0 is the innermost; with an empty stack value(0) gives a default frame.
    int line() const { return session.lastStop().stack.value(0).line; }
    QString file() const { return session.lastStop().stack.value(0).file; }
};

inline QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &text) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text);
    // Symbolic links are resolved, the form the tests compare with the file of a stop.
    return QFileInfo(f.fileName()).canonicalFilePath();
}

inline Breakpoint bp(int id, const QString &file, int line, const QString &condition = {}) {
    return {id, file, line, condition, true};
}

} // namespace debugtest
