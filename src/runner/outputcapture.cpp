#include "runner/outputcapture.h"

#include <QEventLoop>
#include <QProcess>

namespace runner {

CapturedOutput capture_output(const QString &command, const QString &shell) {
    CapturedOutput result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());

    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { result.output += process.readAllStandardOutput(); });
    // NOTE: on Unix QProcess learns of the shell's end from its exit, not from the pipe's end
    // of file; before emitting finished it reads what is already in the pipe and then closes
    // it. That is what keeps a background child holding the pipe from holding the run.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop,
                     [&](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             loop.quit();
                     });

    process.start(shell, {QStringLiteral("-c"), command});
    // The loop also ends early when the application quits; the process is then killed by
    // QProcess's destructor below.
    if (process.state() != QProcess::NotRunning)
        loop.exec();

    result.started = process.error() != QProcess::FailedToStart;
    if (!result.started)
        result.error = process.errorString();
    result.output += process.readAllStandardOutput();
    return result;
}

QString decode_output(const QByteArray &output, text::Encoding encoding) {
    QString decoded =
        encoding == text::Encoding::Gbk ? text::decodeGbk(output) : QString::fromUtf8(output);
    decoded.replace(QChar(u'\0'), QChar(0x2400));
    return decoded;
}

} // namespace runner
