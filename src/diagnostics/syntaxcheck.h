#pragma once
// Checks a script with `perl -c -w`, fed on standard input, without blocking the event loop.

#include "diagnostics/perlmessages.h"
#include "text/encoding.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <sys/types.h>

namespace diagnostics {

struct CheckResult {
    enum class Outcome {
        Finished,      // perl ended by itself
        TimedOut,      // ran past the time-out and was stopped
        Stopped,       // stopped on request
        FailedToStart, // perl could not be started
    };
    Outcome outcome = Outcome::Finished;
    int exitCode = 0;
    QString output; // everything perl wrote, decoded in the script's encoding
    QList<PerlMessage> messages;
    int errors = 0;
    int warnings = 0;
    QString startError; // why perl did not start

    // "语法正确", "2 个错误，1 个警告", or how the check ended when perl did not finish it.
    QString status_text() const;
};

// How a check runs: perl, its argv (with -c), folder and environment, the name its messages
// give the script, and the text fed on standard input when the script is read from there.
struct CheckCommand {
    QString program;
    QStringList argv;
    QString workingFolder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString scriptName;
    std::optional<QByteArray> input; // nothing: standard input closed
};

class SyntaxCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    // perl's name for a script read from standard input.
    static inline const QString kScriptName = QStringLiteral("-");

    explicit SyntaxCheck(QObject *parent = nullptr);
    ~SyntaxCheck() override; // a check still running is killed with its process group

    void set_timeout(int milliseconds) { timeoutMs_ = milliseconds; }
    void set_perl(const QString &program) { perl_ = program; }

    // Starts `perl -c -w -` in directory with scriptBytes (already in the document's encoding)
    // on standard input. Returns false when a check is already running.
    bool start(const QByteArray &scriptBytes, text::Encoding encoding, const QString &directory);
    // Starts the command (no shell); perl's output is decoded from `encoding`. Returns false when
    // a check is already running.
    bool start(const CheckCommand &command, text::Encoding encoding);
    bool is_running() const { return process_.state() != QProcess::NotRunning; }
    // Ends the running check and everything it started; finished() follows with Stopped.
    void stop();

signals:
    void finished(const diagnostics::CheckResult &result);

private:
    void collectOutput();
    void endProcessGroup(CheckResult::Outcome why);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onStartFailed(QProcess::ProcessError error);

    QProcess process_;
    QTimer timeout_;
    QTimer killLater_; // SIGKILL for a group that ignored SIGTERM
    pid_t group_ = 0;  // the check's process group (perl's pid), kept past perl's exit
    // A BEGIN block could print without end for the whole time-out; what passes this much is
    // counted and dropped, and the result says so.
    static constexpr qsizetype kOutputLimit = 32 * 1024 * 1024;
    QByteArray output_;
    qint64 dropped_ = 0;
    text::Encoding encoding_ = text::Encoding::Utf8;
    CheckResult::Outcome endedBy_ = CheckResult::Outcome::Finished;
    int timeoutMs_ = kDefaultTimeoutMs;
    QString perl_ = QStringLiteral("perl");
    QString scriptName_ = kScriptName;
};

} // namespace diagnostics

Q_DECLARE_METATYPE(diagnostics::CheckResult)
