/*
 * Runs perlcritic on a file or on given text and turns its output into a CriticResult. launch
 * builds the command line and onRun receives the ended process: a run that did not finish is
 * reported at once, while the output of a finished one is parsed on a reader thread, so that long
 * output does not block the event loop. The read signal brings the result back to onRead, which
 * emits finished. m_reading and m_stopRequested are not touched by the reader thread.
 */
#include "review/criticrunner.h"

#include "review/toolpath.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

namespace review {

namespace {

// Every finding is one line: a tag that nothing else perlcritic prints starts with, then
// line, column, severity, policy and message, tab-separated.
// NOTE: perlcritic interpolates the format as a Perl string, so it holds no '@' or '$'.
const QByteArray kTag = "=critic";
// The tabs are real tab characters, while the line break reaches perlcritic as a backslash and an
// n, which it interpolates itself.
const QString kFormat = QStringLiteral("=critic\t%l\t%c\t%s\t%p\t%m\\n");

// UTF-8 is tried first because GBK decoding would also accept much UTF-8 text and give wrong
// characters. parse_findings passes one line or message at a time, so its lines may differ in
// encoding.
QString decode(const QByteArray &bytes) {
    return text::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : text::decodeGbk(bytes);
}

} // namespace

QString CriticResult::summary() const {
    switch (outcome) {
    case Outcome::Reviewed:
        return findings.isEmpty()
                   ? QStringLiteral("代码审查完成，没有发现问题")
                   : QStringLiteral("代码审查完成，发现 %1 处问题").arg(findings.size());
    case Outcome::Failed:
        return QStringLiteral("代码审查失败：perlcritic 报告了错误");
    case Outcome::TimedOut:
        return QStringLiteral("代码审查超时，已停止 perlcritic");
    case Outcome::Stopped:
        return QStringLiteral("代码审查已停止");
    case Outcome::Missing:
        return QStringLiteral("没有找到 perlcritic，请先安装：%1").arg(CriticRunner::kInstallHint);
    case Outcome::FailedToStart:
        return QStringLiteral("无法启动 perlcritic");
    }
    return QString();
}

QList<CriticFinding> parse_findings(const QByteArray &output, QStringList *unparsed) {
    QList<CriticFinding> findings;
    for (QByteArray line : output.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        CriticFinding finding;
        bool ok = fields.size() >= 6 && fields.at(0) == kTag;
        bool lineOk = false, columnOk = false, severityOk = false;
        if (ok) {
            finding.line = fields.at(1).toInt(&lineOk);
            finding.column = fields.at(2).toInt(&columnOk);
            finding.severity = fields.at(3).toInt(&severityOk);
            finding.policy = QString::fromLatin1(fields.at(4));
            // A message holding a tab keeps it.
            finding.message = decode(fields.mid(5).join('\t'));
        }
        // A tagged line with a number out of range or an empty policy counts as stray text, just
        // like an untagged line.
        ok = ok && lineOk && columnOk && severityOk && finding.line > 0 && finding.column > 0 &&
             finding.severity >= 1 && finding.severity <= 5 && !finding.policy.isEmpty();
        if (ok)
            findings << finding;
        else if (unparsed)
            *unparsed << decode(line);
    }
    return findings;
}

// Turns a 1-based byte column into a 0-based offset in the line's UTF-8 form. Column 3 after one
// Chinese character in GBK cuts 2 bytes, which become 3 in UTF-8, so the offset is 3. A column
// past the end gives the length of the whole line, and one below 1 gives 0.
int utf8_offset(const QByteArray &lineBytes, int column, text::Encoding encoding) {
    const QByteArray before = lineBytes.left(std::max(0, column - 1));
    if (encoding == text::Encoding::Utf8)
        return int(before.size());
    return int(text::decodeGbk(before).toUtf8().size());
}

CriticRunner::CriticRunner(QObject *parent) : QObject(parent) {
    qRegisterMetaType<review::CriticResult>();
    connect(&m_process, &ToolProcess::finished, this, &CriticRunner::onRun);
    // Queued, because read is emitted on the reader thread while onRead must run on this object's
    // thread, where the flags are used.
    connect(this, &CriticRunner::read, this, &CriticRunner::onRead, Qt::QueuedConnection);
}

CriticRunner::~CriticRunner() {
    // The reading thread emits through this object: it must be over first.
    if (m_reader)
        m_reader->wait();
}

void CriticRunner::set_severity(int severity) {
    m_severity = std::clamp(severity, 1, 5);
}

bool CriticRunner::start_file(const QString &path) {
    const QFileInfo info(path);
    return launch({info.absoluteFilePath()}, QByteArray(), info.absolutePath());
}

bool CriticRunner::start_text(const QByteArray &code, const QString &directory) {
    // With no file named, perlcritic reads its standard input.
    return launch({}, code, directory);
}

// False means only that a run is already going; a missing program returns true and is reported
// through finished.
bool CriticRunner::launch(const QStringList &input, const QByteArray &code,
                          const QString &directory) {
    if (is_running())
        return false;
    if (!tool_exists(m_program)) {
        CriticResult result;
        result.outcome = CriticResult::Outcome::Missing;
        // Posted, so the caller has its return value before finished arrives.
        QMetaObject::invokeMethod(
            this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
        return true;
    }
    QStringList arguments{QStringLiteral("--nocolor"),  QStringLiteral("--quiet"),
                          QStringLiteral("--severity"), QString::number(m_severity),
                          QStringLiteral("--verbose"),  kFormat};
    if (!input.isEmpty())
        arguments << QStringLiteral("--") << input;
    m_process.start(m_program, arguments, directory, code, m_timeoutMs);
    return true;
}

CriticResult read_critic_run(const ToolRun &run) {
    CriticResult result;
    switch (run.outcome) {
    case ToolRun::Outcome::TimedOut:
        result.outcome = CriticResult::Outcome::TimedOut;
        break;
    case ToolRun::Outcome::Stopped:
        result.outcome = CriticResult::Outcome::Stopped;
        break;
    case ToolRun::Outcome::FailedToStart:
        result.outcome = CriticResult::Outcome::FailedToStart;
        result.problems << run.startError;
        break;
    case ToolRun::Outcome::Finished: {
        result.findings = parse_findings(run.output, &result.problems);
        const bool stray = !result.problems.isEmpty();
        for (const QString &line : decode(run.errors).split(u'\n'))
            if (!line.trimmed().isEmpty())
                result.problems << line;
        // 0: nothing found; 2: findings. Anything else, or stray text with no finding to show
        // for it, is a failure the user must see rather than an empty review.
        const bool clean = run.exitCode == 0 && result.findings.isEmpty() && !stray;
        // Stray text beside real findings does not fail the run: exit code 2 with three findings
        // and one stray line is Reviewed, with that line kept in problems. Exit code 0 with a
        // stray line is Failed.
        const bool found = run.exitCode == 2 && !result.findings.isEmpty();
        if (run.truncated)
            result.problems << QStringLiteral("perlcritic 的输出过大");
        // Truncated output is Failed even when findings were read, since others may be cut off;
        // those read stay in the result.
        result.outcome = (clean || found) && !run.truncated ? CriticResult::Outcome::Reviewed
                                                            : CriticResult::Outcome::Failed;
        if (result.outcome == CriticResult::Outcome::Failed && result.problems.isEmpty())
            result.problems << QStringLiteral("perlcritic 异常退出（退出码 %1）").arg(run.exitCode);
        break;
    }
    }
    return result;
}

void CriticRunner::stop() {
    // While the reader works the process has already ended, so stopping it could not hold back the
    // result; the flag makes onRead replace it.
    if (m_reading)
        m_stopRequested = true;
    m_process.stop();
}

void CriticRunner::onRun(const ToolRun &run) {
    if (run.outcome != ToolRun::Outcome::Finished) {
        emit finished(read_critic_run(run));
        return;
    }
    // The thread only reads and hands its result over; the next run waits for it to end.
    if (m_reader)
        m_reader->wait();
    m_reading = true;
    // A stop asked for during an earlier run must not cancel this one.
    m_stopRequested = false;
    m_reader.reset(
        QThread::create([this, run] { emit read(read_critic_run(run), QPrivateSignal()); }));
    m_reader->start();
}

void CriticRunner::onRead(CriticResult result) {
    m_reading = false;
    // The findings already parsed are thrown away, so a stopped run ends with one finished signal
    // that says Stopped.
    if (m_stopRequested) {
        result = CriticResult();
        result.outcome = CriticResult::Outcome::Stopped;
    }
    emit finished(result);
}

} // namespace review
