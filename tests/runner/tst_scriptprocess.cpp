// ScriptProcess without a window: what reaches the caller, when, and how a run ends.

#include "runner/scriptprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using runner::RunEnd;
using runner::ScriptProcess;

// Runs shell commands through ScriptProcess and checks the bytes received, how the run ended and
// whether processes of its group remain. Run joins a process to two handlers that gather its
// output and its end; the tests start a command and let QTRY macros turn the event loop until the
// end is there. finished and done are awaited separately, since the group may outlive the shell
// for a moment. The metatype declaration lets RunEnd::Kind be a column of test data.
Q_DECLARE_METATYPE(RunEnd::Kind)

namespace {

// Gathers a process's output as it arrives and its end.
struct Run {
    ScriptProcess process;
    QByteArray output;
    // Empty until finished arrives, which is what the tests poll for.
    std::optional<RunEnd> end;

    // Both handlers use this object, and the process is their context, so the connections end
    // together with it.
    Run() {
        QObject::connect(&process, &ScriptProcess::outputReady, &process,
                         [this] { output += process.takeOutput(); });
        QObject::connect(&process, &ScriptProcess::finished, &process,
                         [this](const RunEnd &e) { end = e; });
    }
};

} // namespace

class ScriptProcessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void collectsEverythingWritten_data();
    void collectsEverythingWritten();
    void shellThatCannotStartIsReported();
    void outputArrivesWhileTheScriptRuns();
    void standardInputLinesThenEndOfFile();
    void stopEndsTheWholeGroup_data();
    void stopEndsTheWholeGroup();
    void noHang_data();
    void noHang();

private:
    QTemporaryDir m_dir;
};

void ScriptProcessTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The script and the test name the file "go" by a relative path, so both have to work in this
    // folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void ScriptProcessTest::collectsEverythingWritten_data() {
    QTest::addColumn<QString>("command");
    // The row with a NUL byte passes its length, 14, because a QByteArray made from the bare
    // literal would stop after the first seven bytes.
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<RunEnd::Kind>("kind");
    QTest::addColumn<int>("code");

    // Far more than the terminal holds, so the script blocks and is read many times.
    QTest::newRow("5 MB from perl") << QStringLiteral("perl -e 'print \"x\" x 5000000'")
                                    << QByteArray(5000000, 'x') << RunEnd::Kind::Exited << 0;
    // The last bytes land just before the shell ends; they must still be read.
    QTest::newRow("written right before the shell exits")
        << QStringLiteral("printf 'tail\\n'; exit 7") << QByteArray("tail\n")
        << RunEnd::Kind::Exited << 7;
    // The shell writes the three lines one after the other, so a different order could only come
    // from reading the two streams apart.
    QTest::newRow("standard error on the same channel, in order")
        << QStringLiteral("echo out; echo err 1>&2; echo out2") << QByteArray("out\nerr\nout2\n")
        << RunEnd::Kind::Exited << 0;
    // No post-processing: LF stays LF, CR stays CR, and binary bytes pass.
    QTest::newRow("bytes pass unchanged")
        << QStringLiteral("printf 'a\\nb\\r\\r\\nc\\000\\377\\033[1m\\004'")
        << QByteArray("a\nb\r\r\nc\0\xff\x1b[1m\x04", 14) << RunEnd::Kind::Exited << 0;
    // $$ is the shell's own process number, so the shell itself dies, and code then holds the
    // signal number instead of an exit status.
    QTest::newRow("ended by a signal")
        << QStringLiteral("echo before; kill -9 $$") << QByteArray("before\n")
        << RunEnd::Kind::Signalled << int(SIGKILL);
}

void ScriptProcessTest::collectsEverythingWritten() {
    QFETCH(QString, command);
    QFETCH(QByteArray, expected);
    QFETCH(RunEnd::Kind, kind);
    QFETCH(int, code);

    Run run;
    QVERIFY(run.process.start(command));
    QVERIFY(run.process.processGroup() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(run.end.has_value(), 30000);
    // Comparing the sizes first lets a loss in the 5 MB row show as two numbers.
    QCOMPARE(run.output.size(), expected.size());
    QCOMPARE(run.output, expected);
    QCOMPARE(run.end->kind, kind);
    QCOMPARE(run.end->code, code);
    QVERIFY(!run.process.isRunning());
    // The run no longer counts as running once its end is known, but isDone may turn true a little
    // later.
    QTRY_VERIFY(run.process.isDone());
}

void ScriptProcessTest::shellThatCannotStartIsReported() {
    Run run;
    // Set up before start so that an early signal is not missed.
    QSignalSpy done(&run.process, &ScriptProcess::done);
    // The result of start is not looked at: the failure has to arrive through finished, as
    // FailedToStart with an error text.
    run.process.start(QStringLiteral("true"), QStringLiteral("/nonexistent/sh"));
    QTRY_VERIFY_WITH_TIMEOUT(run.end.has_value(), 30000);
    QCOMPARE(run.end->kind, RunEnd::Kind::FailedToStart);
    QVERIFY(!run.end->error.isEmpty());
    QVERIFY(run.output.isEmpty());
    QVERIFY(!run.process.isRunning());
    QTRY_COMPARE(done.size(), 1);
}

void ScriptProcessTest::outputArrivesWhileTheScriptRuns() {
    // No $| = 1: on a terminal perl flushes at each line end by itself.
    Run run;
    // The script checks for "go" every 20 ms and cannot print its second line before the file
    // exists, so seeing "first" alone proves that output arrives during the run.
    QVERIFY(run.process.start(QStringLiteral(
        "perl -e 'print \"first\\n\"; select(undef,undef,undef,0.02) until -e \"go\"; "
        "print \"second\\n\"'")));
    QTRY_COMPARE_WITH_TIMEOUT(run.output, QByteArray("first\n"), 10000);
    QVERIFY(run.process.isRunning());
    QFile go(QStringLiteral("go"));
    // Opening for writing creates the file, which is all the script waits for.
    QVERIFY(go.open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(run.end.has_value(), 30000);
    QCOMPARE(run.output, QByteArray("first\nsecond\n"));
    QFile::remove(QStringLiteral("go"));
}

void ScriptProcessTest::standardInputLinesThenEndOfFile() {
    Run run;
    QVERIFY(run.process.start(
        QStringLiteral("perl -e 'print \"ready\\n\"; while (my $l = <STDIN>) { print \"got $l\" } "
                       "print \"eof\\n\"'")));
    QTRY_COMPARE_WITH_TIMEOUT(run.output, QByteArray("ready\n"), 10000);
    run.process.write_input("one\n");
    // The typed line itself must not be echoed; only the script's reply to it appears.
    QTRY_COMPARE_WITH_TIMEOUT(run.output, QByteArray("ready\ngot one\n"), 10000);
    run.process.write_input("二\n");
    // Closed straight after the write: the last line must still reach the script before the end of
    // file does. For the caller the input counts as closed at once.
    run.process.close_input();
    QVERIFY(!run.process.inputOpen());
    QTRY_VERIFY_WITH_TIMEOUT(run.end.has_value(), 30000);
    QCOMPARE(run.output, QByteArray("ready\ngot one\ngot 二\neof\n"));
    QCOMPARE(run.end->code, 0);
}

void ScriptProcessTest::stopEndsTheWholeGroup_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("loops forever") << QStringLiteral("perl -e 'print \"up\\n\"; 1 while 1'");
    // The child outlives SIGTERM and must get SIGKILL.
    QTest::newRow("child ignores SIGTERM")
        << QStringLiteral("perl -e 'if (fork) { print \"up\\n\"; sleep 100 } "
                          "else { $SIG{TERM} = \"IGNORE\"; sleep 100 }'");
    // The handler is set before the fork, so parent and child both ignore SIGTERM.
    QTest::newRow("everything ignores SIGTERM")
        << QStringLiteral("perl -e '$SIG{TERM} = \"IGNORE\"; fork; print \"up\\n\"; sleep 100'");
}

void ScriptProcessTest::stopEndsTheWholeGroup() {
    QFETCH(QString, command);
    Run run;
    QSignalSpy done(&run.process, &ScriptProcess::done);
    QVERIFY(run.process.start(command));
    // Looks for "up" instead of comparing the whole output, because in the last row both processes
    // print it.
    QTRY_VERIFY_WITH_TIMEOUT(run.output.contains("up\n"), 10000);
    // Taken while the run is alive, to look for survivors of the same group afterwards.
    const pid_t group = run.process.processGroup();
    QVERIFY(!runner::live_group_members(group).empty());

    run.process.stop();
    QVERIFY(run.process.stopRequested());
    QTRY_VERIFY_WITH_TIMEOUT(run.end.has_value(), 10000);
    QCOMPARE(run.end->kind, RunEnd::Kind::Signalled);
    // Only after done must the group be empty; the end of the run alone does not promise that.
    QTRY_VERIFY_WITH_TIMEOUT(done.size() == 1, 10000);
    QVERIFY(runner::live_group_members(group).empty());
}

void ScriptProcessTest::noHang_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // With both handles closed nobody holds the terminal any more; the run still ends normally.
    QTest::newRow("script closes its output early")
        << QStringLiteral("perl -e 'print \"bye\\n\"; close STDOUT; close STDERR; "
                          "select(undef,undef,undef,0.3); exit 4'")
        << QByteArray() << QByteArray("bye\n");
    // Far more than a pipe holds, typed at a script that never reads it.
    QTest::newRow("input the script never reads")
        << QStringLiteral("perl -e 'select(undef,undef,undef,0.3); print \"done\\n\"; exit 4'")
        << QByteArray(1 << 20, 'k') << QByteArray("done\n");
}

void ScriptProcessTest::noHang() {
    QFETCH(QString, command);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    Run run;
    QVERIFY(run.process.start(command));
    // The first row writes nothing. The second hands over 1 << 20 = 1,048,576 bytes that the
    // script never reads, and the run must still end in time.
    run.process.write_input(input);
    QTRY_VERIFY_WITH_TIMEOUT(run.end.has_value(), 10000);
    QCOMPARE(run.output, expected);
    // A status of 4 shows that the script reached its own exit.
    QCOMPARE(run.end->code, 4);
}

QTEST_GUILESS_MAIN(ScriptProcessTest)
#include "tst_scriptprocess.moc"
