// capture_output without a window: what reaches the caller and when the wait ends.

#include "runner/outputcapture.h"

#include <QtTest>

class OutputCaptureTest : public QObject {
    Q_OBJECT

private slots:
    void collectsEverythingWritten_data();
    void collectsEverythingWritten();
    void shellThatCannotStartIsReported();
};

void OutputCaptureTest::collectsEverythingWritten_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("expected");

    // Far more than a pipe holds, so the child blocks and is read many times.
    QTest::newRow("5 MB from perl")
        << QStringLiteral("perl -e 'print \"x\" x 5000000'") << QByteArray(5000000, 'x');
    // The last bytes land in the pipe just before the shell ends; they must still be read.
    QTest::newRow("written right before the shell exits")
        << QStringLiteral("printf 'tail\\n'; exit 7") << QByteArray("tail\n");
    // Fits the enlarged pipe whole, so most of it is still unread when the shell has gone.
    QTest::newRow("900 KB left in the pipe at the end")
        << QStringLiteral("perl -e 'print \"z\" x 900000'") << QByteArray(900000, 'z');
    QTest::newRow("standard error on the same channel")
        << QStringLiteral("echo out; echo err 1>&2; echo out2") << QByteArray("out\nerr\nout2\n");
}

void OutputCaptureTest::collectsEverythingWritten() {
    QFETCH(QString, command);
    QFETCH(QByteArray, expected);

    const runner::CapturedOutput captured = runner::capture_output(command);
    QVERIFY(captured.started);
    QVERIFY(captured.complete);
    QCOMPARE(captured.output.size(), expected.size());
    QCOMPARE(captured.output.toByteArray(), expected);
}

void OutputCaptureTest::shellThatCannotStartIsReported() {
    const runner::CapturedOutput captured =
        runner::capture_output(QStringLiteral("true"), QStringLiteral("/nonexistent/sh"));
    QVERIFY(!captured.started);
    QVERIFY(!captured.error.isEmpty());
    QVERIFY(captured.output.isEmpty());
    QVERIFY(captured.complete);
}

QTEST_GUILESS_MAIN(OutputCaptureTest)
#include "tst_outputcapture.moc"
