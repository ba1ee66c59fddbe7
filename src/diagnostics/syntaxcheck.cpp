#include "diagnostics/syntaxcheck.h"

#include <QDir>
#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace diagnostics {

namespace {
constexpr int kKillGraceMs = 2000;

// Signals the check's process group. A pid of 0 (still starting) would signal our own group,
// so perl alone is killed then; it has had no time to start anything.
void signalGroup(QProcess &process, int signal) {
    const pid_t pid = static_cast<pid_t>(process.processId());
    if (pid > 0)
        ::kill(-pid, signal);
    else
        process.kill();
}

QString decode(const QByteArray &bytes, text::Encoding encoding) {
    return encoding == text::Encoding::Gbk ? text::decodeGbk(bytes) : QString::fromUtf8(bytes);
}
} // namespace

QString CheckResult::status_text() const {
    switch (outcome) {
    case Outcome::TimedOut:
        return QStringLiteral("语法检查超时，已停止");
    case Outcome::Stopped:
        return QStringLiteral("语法检查已停止");
    case Outcome::FailedToStart:
        return QStringLiteral("无法启动 perl：%1").arg(startError);
    case Outcome::Finished:
        break;
    }
    if (exitCode == 0 && errors == 0 && warnings == 0)
        return QStringLiteral("语法正确");
    // perl failed without a message that says why (a BEGIN block that called exit, a signal).
    if (exitCode != 0 && errors == 0)
        return QStringLiteral("语法检查失败（perl 退出码 %1），%2 个警告")
            .arg(exitCode)
            .arg(warnings);
    return QStringLiteral("%1 个错误，%2 个警告").arg(errors).arg(warnings);
}

SyntaxCheck::SyntaxCheck(QObject *parent) : QObject(parent) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that a stop also ends whatever a BEGIN block started.
    process_.setChildProcessModifier([] { ::setpgid(0, 0); });
    timeout_.setSingleShot(true);
    killLater_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this,
            [this] { endProcessGroup(CheckResult::Outcome::TimedOut); });
    // perl itself may be gone by now while children that ignore SIGTERM remain: the group
    // outlives its leader, so it is signalled by the id saved at start.
    connect(&killLater_, &QTimer::timeout, this, [this] {
        if (group_ > 0)
            ::kill(-group_, SIGKILL);
    });
    connect(&process_, &QProcess::started, this,
            [this] { group_ = static_cast<pid_t>(process_.processId()); });
    connect(&process_, &QProcess::readyRead, this, &SyntaxCheck::collectOutput);
    connect(&process_, &QProcess::finished, this, &SyntaxCheck::onFinished);
    connect(&process_, &QProcess::errorOccurred, this, &SyntaxCheck::onStartFailed);
}

SyntaxCheck::~SyntaxCheck() {
    if (is_running()) {
        process_.disconnect(this);
        signalGroup(process_, SIGKILL);
        process_.waitForFinished(kKillGraceMs);
    } else if (killLater_.isActive() && group_ > 0) {
        ::kill(-group_, SIGKILL);
    }
}

bool SyntaxCheck::start(const QByteArray &scriptBytes, text::Encoding encoding,
                        const QString &directory) {
    CheckCommand command;
    command.program = perl_;
    command.argv = {QStringLiteral("-c"), QStringLiteral("-w"), kScriptName};
    command.workingFolder = directory.isEmpty() ? QDir::currentPath() : directory;
    command.scriptName = kScriptName;
    command.input = scriptBytes;
    return start(command, encoding);
}

bool SyntaxCheck::start(const CheckCommand &command, text::Encoding encoding) {
    if (is_running())
        return false;
    output_.clear();
    dropped_ = 0;
    killLater_.stop(); // a group left from the previous check is not this one's
    group_ = 0;
    encoding_ = encoding;
    scriptName_ = command.scriptName;
    endedBy_ = CheckResult::Outcome::Finished;
    process_.setWorkingDirectory(command.workingFolder);
    process_.setProcessEnvironment(command.environment);
    process_.start(command.program, command.argv);
    // NOTE: QProcess buffers what the pipe cannot take yet (and what is written before the child
    // has started) and writes it as perl reads, so a large script never blocks here; a script
    // that stops reading at __END__ costs nothing.
    if (command.input)
        process_.write(*command.input);
    process_.closeWriteChannel();
    timeout_.start(timeoutMs_);
    return true;
}

void SyntaxCheck::collectOutput() {
    const QByteArray chunk = process_.readAll();
    const qsizetype room = std::max<qsizetype>(0, kOutputLimit - output_.size());
    output_ += chunk.left(room);
    dropped_ += chunk.size() - std::min(room, chunk.size());
}

void SyntaxCheck::stop() {
    endProcessGroup(CheckResult::Outcome::Stopped);
}

void SyntaxCheck::endProcessGroup(CheckResult::Outcome why) {
    if (!is_running() || endedBy_ != CheckResult::Outcome::Finished)
        return;
    endedBy_ = why;
    signalGroup(process_, SIGTERM);
    killLater_.start(kKillGraceMs);
}

void SyntaxCheck::onFinished(int exitCode, QProcess::ExitStatus status) {
    timeout_.stop();
    collectOutput();
    CheckResult result;
    result.outcome = endedBy_;
    result.exitCode = status == QProcess::NormalExit ? exitCode : -1;
    result.output = decode(output_, encoding_);
    if (dropped_ > 0)
        result.output += QStringLiteral("\n（输出超过 %1 MB，其余 %2 字节未显示）\n")
                             .arg(kOutputLimit / (1024 * 1024))
                             .arg(dropped_);
    result.messages = parse_messages(result.output, scriptName_, result.exitCode != 0);
    for (const PerlMessage &m : std::as_const(result.messages)) {
        result.errors += m.kind == ItemKind::Error;
        result.warnings += m.kind == ItemKind::Warning;
    }
    emit finished(result);
}

void SyntaxCheck::onStartFailed(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart)
        return;
    CheckResult result;
    result.outcome = CheckResult::Outcome::FailedToStart;
    result.startError = process_.errorString();
    emit finished(result);
}

} // namespace diagnostics
