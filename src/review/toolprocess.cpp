#include "review/toolprocess.h"

#include <QDir>
#include <csignal>
#include <unistd.h>

namespace review {

namespace {
constexpr int kKillGraceMs = 2000;

// A pid of 0 (still starting) would signal our own group, so the tool alone is killed then.
void signalGroup(QProcess &process, int signal) {
    const pid_t pid = static_cast<pid_t>(process.processId());
    if (pid > 0)
        ::kill(-pid, signal);
    else
        process.kill();
}

void append(QByteArray &to, const QByteArray &chunk, bool &truncated) {
    const qsizetype room = std::max<qsizetype>(0, ToolProcess::kOutputLimit - to.size());
    if (chunk.size() > room)
        truncated = true;
    to += chunk.left(room);
}
} // namespace

ToolProcess::ToolProcess(QObject *parent) : QObject(parent) {
    qRegisterMetaType<review::ToolRun>();
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Its own process group, so a stop also ends whatever the tool started.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_timeout.setSingleShot(true);
    m_killLater.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { endGroup(ToolRun::Outcome::TimedOut); });
    connect(&m_killLater, &QTimer::timeout, this, [this] {
        if (m_group > 0)
            ::kill(-m_group, SIGKILL);
    });
    connect(&m_process, &QProcess::started, this,
            [this] { m_group = static_cast<pid_t>(m_process.processId()); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ToolProcess::collect);
    connect(&m_process, &QProcess::readyReadStandardError, this, &ToolProcess::collect);
    connect(&m_process, &QProcess::finished, this, &ToolProcess::onFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &ToolProcess::onError);
}

ToolProcess::~ToolProcess() {
    if (is_running()) {
        m_process.disconnect(this);
        signalGroup(m_process, SIGKILL);
        // NOTE: QProcess waits for its child in its destructor anyway; after SIGKILL this is
        // short, and it leaves no zombie behind.
        m_process.waitForFinished(kKillGraceMs);
    } else if (m_killLater.isActive() && m_group > 0) {
        ::kill(-m_group, SIGKILL);
    }
}

bool ToolProcess::start(const QString &program, const QStringList &arguments,
                        const QString &directory, const QByteArray &input, int timeoutMs) {
    if (is_running())
        return false;
    m_run = ToolRun();
    m_finishedSent = false;
    m_killLater.stop(); // a group left from the previous run is not this one's
    m_group = 0;
    m_process.setWorkingDirectory(directory.isEmpty() ? QDir::currentPath() : directory);
    m_process.start(program, arguments);
    // NOTE: QProcess buffers what the pipe cannot take yet and writes it as the tool reads, so
    // a large text never blocks here.
    if (m_finishedSent) // failed to start at once; finished() has been sent
        return true;
    m_process.write(input);
    m_process.closeWriteChannel();
    m_timeout.start(timeoutMs);
    return true;
}

void ToolProcess::stop() {
    endGroup(ToolRun::Outcome::Stopped);
}

void ToolProcess::endGroup(ToolRun::Outcome why) {
    if (!is_running() || m_run.outcome != ToolRun::Outcome::Finished)
        return;
    m_run.outcome = why;
    signalGroup(m_process, SIGTERM);
    m_killLater.start(kKillGraceMs);
}

void ToolProcess::collect() {
    append(m_run.output, m_process.readAllStandardOutput(), m_run.truncated);
    append(m_run.errors, m_process.readAllStandardError(), m_run.truncated);
}

void ToolProcess::onFinished(int exitCode, QProcess::ExitStatus status) {
    m_timeout.stop();
    collect();
    m_run.exitCode = status == QProcess::NormalExit ? exitCode : -1;
    if (m_finishedSent)
        return;
    m_finishedSent = true;
    emit finished(m_run);
}

void ToolProcess::onError(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || m_finishedSent)
        return;
    m_timeout.stop();
    m_finishedSent = true;
    ToolRun run;
    run.outcome = ToolRun::Outcome::FailedToStart;
    run.startError = m_process.errorString();
    emit finished(run);
}

} // namespace review
