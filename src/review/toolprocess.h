#pragma once
// One run of an outside tool (perltidy, perlcritic) in its own process group: text on standard
// input, standard output and standard error kept apart, a time limit, stoppable, and killed
// with its group when the owner goes away (so it ends with the program).

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <sys/types.h>

namespace review {

struct ToolRun {
    enum class Outcome {
        Finished,      // the tool ended by itself
        TimedOut,      // ran past the time limit and was stopped
        Stopped,       // stopped on request
        FailedToStart, // the program could not be started
    };
    Outcome outcome = Outcome::Finished;
    int exitCode = 0;       // -1 when the tool died of a signal
    QByteArray output;      // standard output
    QByteArray errors;      // standard error
    bool truncated = false; // a channel passed the size limit and the rest was dropped
    QString startError;     // why the program did not start
};

class ToolProcess : public QObject {
    Q_OBJECT
public:
    explicit ToolProcess(QObject *parent = nullptr);
    ~ToolProcess() override; // a run still going is killed with its process group

    // Starts program with arguments in directory and feeds input to it (then closes its
    // standard input). Returns false when a run is already going.
    bool start(const QString &program, const QStringList &arguments, const QString &directory,
               const QByteArray &input, int timeoutMs);
    bool is_running() const { return m_process.state() != QProcess::NotRunning; }
    // Ends the run and everything it started; finished() follows with Stopped.
    void stop();

    // More than this per channel is dropped: a tool that loops printing cannot exhaust memory.
    static constexpr qsizetype kOutputLimit = 64 * 1024 * 1024;

signals:
    void finished(const review::ToolRun &run);

private:
    void endGroup(ToolRun::Outcome why);
    void collect();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);

    QProcess m_process;
    QTimer m_timeout;
    QTimer m_killLater; // SIGKILL for a group that ignored SIGTERM
    pid_t m_group = 0;  // the run's process group, kept past the leader's exit
    ToolRun m_run;
    bool m_finishedSent = false;
};

} // namespace review

Q_DECLARE_METATYPE(review::ToolRun)
