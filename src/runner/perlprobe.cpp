/*
 * Tries a program as perl by running a one-line script and turning its answer, failure or silence
 * into a PerlVersion. start() resolves the program and launches it; the timer and the process's
 * signals then compete, and the first to settle the matter calls report(), which drops the process
 * before emitting, so the others stay silent. A program that does not resolve gets no process,
 * only a queued refusal.
 */
#include "runner/perlprobe.h"

#include "platform/processend.h"
#include "runner/runcommand.h"

#include <QDir>
#include <QRegularExpression>
#include <utility>

namespace runner {

QString parse_perl_version(const QByteArray &output) {
    const QString text = QString::fromUtf8(output).trimmed();
    static const QRegularExpression alone(QStringLiteral("^v\\d+\\.\\d+\\.\\d+$"));
    if (alone.match(text).hasMatch())
        return text;
    // `perl -v`: "This is perl 5, version 36, subversion 0 (v5.36.0) built for ..."
    static const QRegularExpression banner(
        QStringLiteral("^This is perl\\b[^\\n]*\\((v\\d+\\.\\d+\\.\\d+)\\)"),
        QRegularExpression::MultilineOption);
    // Multi-line mode lets the banner stand on a later line; capture 1 is the version in
    // parentheses, v5.36.0 in the example.
    const auto match = banner.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

PerlProbe::PerlProbe(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDefaultTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        report({m_program,
                {},
                QStringLiteral("“%1”不是 Perl 程序：问它版本号时迟迟没有回答").arg(m_program)});
    });
}

PerlProbe::~PerlProbe() {
    dropProcess();
}

void PerlProbe::dropProcess() {
    m_timer.stop();
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    // Cut first, so that ending the process cannot reach the handlers set in start() and report a
    // dropped probe.
    process->disconnect(this);
    platform::let_go_of_process(process);
}

// The process goes before the signal: a slot that calls start() from finished() would otherwise
// have its new process dropped here.
void PerlProbe::report(PerlVersion result) {
    dropProcess();
    emit finished(result);
}

void PerlProbe::start(const QString &program, const QString &workingFolder) {
    dropProcess();
    ++m_generation;
    m_program = program;
    m_output.clear();
    const QString folder = workingFolder.isEmpty() ? QDir::homePath() : workingFolder;
    RunProblem fault;
    const auto path = resolve_perl(program, folder, &fault);
    if (!path) {
        QMetaObject::invokeMethod(
            this,
            [this, program, message = fault.message, generation = m_generation] {
                // After start("nope") and start("perl") in one go on a new probe, the refusal
                // carries 1 and the counter is 2: nothing is emitted for "nope".
                if (generation == m_generation)
                    emit finished({program, {}, message});
            },
            Qt::QueuedConnection);
        return;
    }
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(folder);
    // Past the limit, output is still read and thrown away, so it does not pile up inside
    // QProcess. The size is tested before adding: this handler stores at most 4095 + 4096 = 8191
    // bytes.
    connect(m_process, &QProcess::readyRead, this, [this] {
        // A program that floods its output is not perl answering a version: keep a little.
        if (m_output.size() < 4096)
            m_output += m_process->readAll().left(4096);
        else
            m_process->readAll();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess sends no finished() after FailedToStart; after a crash it does, and that
        // handler reports.
        if (error == QProcess::FailedToStart)
            report({m_program,
                    {},
                    QStringLiteral("无法启动“%1”：%2").arg(m_program, m_process->errorString())});
    });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        m_output += m_process->readAll();
        const QString version = parse_perl_version(m_output);
        if (status == QProcess::NormalExit && code == 0 && !version.isEmpty()) {
            report({m_program, version, {}});
            return;
        }
        const QString answer = QString::fromUtf8(m_output).trimmed().section(u'\n', 0, 0).left(80);
        report({m_program,
                {},
                answer.isEmpty()
                    ? QStringLiteral("“%1”不是 Perl 程序：问它版本号时没有回答").arg(m_program)
                    : QStringLiteral("“%1”不是 Perl 程序：问它版本号时回答“%2”")
                          .arg(m_program, answer)});
    });
    m_timer.start();
    m_process->start(*path, {QStringLiteral("-e"), QStringLiteral("print $^V")});
    // A program that reads its input meets the end at once instead of waiting for the timeout.
    m_process->closeWriteChannel();
}

} // namespace runner
