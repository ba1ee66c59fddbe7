#include "runner/outputcapture.h"

#include <QEventLoop>
#include <QProcess>
#include <fcntl.h>
#include <unistd.h>

namespace runner {

namespace {

// Moves everything QProcess holds into the buffer.
void collect(QProcess &process, CapturedOutput &result) {
    for (;;) {
        const qint64 available = process.bytesAvailable();
        if (available <= 0)
            return;
        if (!result.output.reserveMore(available)) {
            // Keep draining so the script does not block on a full pipe.
            result.complete = false;
            process.skip(available);
            continue;
        }
        const qint64 n = process.read(result.output.end(), available);
        if (n <= 0)
            return;
        result.output.commit(n);
    }
}

} // namespace

CapturedOutput capture_output(const QString &command, const QString &shell) {
    CapturedOutput result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child once its standard handles are in place. A larger pipe lets a chatty
    // script write on while this side is busy and halves the wake-ups; failing is harmless.
    process.setChildProcessModifier([] { ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20); });

    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { collect(process, result); });
    // NOTE: on Unix QProcess learns of the shell's end from its exit, not from the pipe's end
    // of file; before emitting finished it reads what is already in the pipe and then closes
    // it. That is what keeps a background child holding the pipe from holding the run.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });

    process.start(shell, {QStringLiteral("-c"), command});
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // The loop also ends when the application quits: stop the script rather than leave it
    // running unseen.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }

    result.started = process.error() != QProcess::FailedToStart;
    if (!result.started)
        result.error = process.errorString();
    collect(process, result);
    return result;
}

QString decode_output(QByteArrayView output, text::Encoding encoding) {
    QString decoded = encoding == text::Encoding::Gbk
                          ? text::decodeGbk(QByteArray::fromRawData(output.data(), output.size()))
                          : QString::fromUtf8(output);
    decoded.replace(QChar(u'\0'), QChar(0x2400));
    return decoded;
}

} // namespace runner
