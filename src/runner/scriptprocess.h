#pragma once
// A script run as a terminal would run it: standard output and standard error go to a
// pseudo-terminal, so perl flushes each line as it prints it, and standard input comes from a
// pipe the caller writes to. The script and everything it starts form one process group, so
// they can be stopped together.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <limits>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace runner {

// How a run ended.
struct RunEnd {
    enum class Kind { Exited, Signalled, FailedToStart };
    Kind kind = Kind::Exited;
    int code = 0;  // exit code, or the number of the signal that ended it
    QString error; // why it did not start
};

class ScriptProcess : public QObject {
    Q_OBJECT
public:
    explicit ScriptProcess(QObject *parent = nullptr);
    // Ends the process group first (see stop_and_wait).
    ~ScriptProcess() override;

    // Runs `shell -c command` in the current directory, in a new session and process group
    // with no controlling terminal, TERM=dumb, standard output and standard error on one
    // pseudo-terminal (post-processing and echo off: bytes pass unchanged) and standard input
    // from a pipe. Once only. On failure to start, `finished` reports it (possibly before this
    // returns) and false is returned.
    bool start(const QString &command, const QString &shell = QStringLiteral("/bin/sh"));
    // As above, but program itself is started with argv (no shell sees the arguments), in
    // workingFolder, with environment (TERM=dumb put in).
    bool start(const QString &program, const QStringList &argv, const QString &workingFolder,
               const QProcessEnvironment &environment);
    bool isRunning() const { return m_running; }
    // The group's id (the pid of the program started); 0 before the start.
    pid_t processGroup() const { return m_group; }

    // Output read and not yet taken, from the front, at most maxBytes of it (any split is
    // fine: the decoder keeps a character that straddles two takes). While it is not taken,
    // reading pauses once a few megabytes wait, so a flood cannot outrun the consumer's memory.
    QByteArray takeOutput(qsizetype maxBytes = std::numeric_limits<qsizetype>::max());
    qsizetype pendingOutput() const { return m_output.size(); }

    // Queued for the script's standard input; a script that never reads it holds nothing up.
    void write_input(const QByteArray &bytes);
    // End of file on standard input, once what is queued has gone.
    void close_input();
    bool inputOpen() const { return m_inputOpen; }

    // Sends SIGTERM to the whole group, then SIGKILL 2 s later to whatever of it is still
    // alive. The end still comes through `finished`.
    void stop();
    bool stopRequested() const { return m_stopRequested; }
    // As stop, but waits (blocking, at most about 2 s) until no process of the group is alive.
    // For the end of the program.
    void stop_and_wait();

    // True once nothing more is pending: the run has ended and no SIGKILL is still due.
    bool isDone() const;

signals:
    // New output can be taken.
    void outputReady();
    // The program started has ended (its output up to then has been read) or never started.
    // Processes it left in the background are not waited for and their later output is not read.
    void finished(const runner::RunEnd &end);
    // isDone() has become true.
    void done();

private:
    // Reads what the terminal holds, within a budget; `drain` after the end, ignoring the
    // pause for unread output.
    void readOutput(bool drain);
    void closeTerminal();
    void writeInput();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void killRemainder();

    QProcess *m_process;
    int m_master = -1;
    QSocketNotifier *m_notifier = nullptr;
    QSocketNotifier *m_inputNotifier = nullptr; // while typed input waits for room
    QByteArray m_input;                         // typed input not yet in the terminal
    bool m_lineOpen = false;                    // the last input sent did not end a line
    QTimer *m_killTimer;
    QByteArray m_output;
    pid_t m_group = 0;
    bool m_running = false;
    bool m_started = false;
    bool m_inputOpen = false;
    bool m_stopRequested = false;
    bool m_finishedSent = false;
};

// The processes of a group that are still alive (zombies, which are dead but not yet reaped,
// do not count).
std::vector<pid_t> live_group_members(pid_t group);

} // namespace runner
