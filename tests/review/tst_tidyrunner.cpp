// perltidy run through TidyRunner: its output byte for byte, the user's profile, its errors,
// text it must not touch, and runs that are stopped or time out.

#include "review/tidyrunner.h"
#include "reviewfixture.h"
#include "text/encoding.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using review::TidyResult;
using review::TidyRunner;

namespace {

// Runs perltidy through TidyRunner and compares what comes back with perltidy started by hand or
// with fixed expectations. Tests that start the runner take their outcome from its finished
// signal, most of them through the helper run(). A temporary home keeps the machine's own settings
// out, and a second temporary folder serves as the document's directory. Small scripts replace
// perltidy where a failure or a hang is wanted. The last tests call the free functions for line
// mapping, error parsing and line cutting directly, without a process.
const QByteArray kMessy = "use strict;\nsub total{\nmy($a,$b)=@_;\nif($a){\nreturn $a+$b;}\n"
                          "   return 0;\n}\nprint total(1,2),\"\\n\";\n";

// What perltidy itself makes of code, run by hand in directory.
QByteArray tidyByHand(const QByteArray &code, const QString &directory,
                      const QStringList &extra = {}) {
    QProcess perltidy;
    // The working directory is how perltidy finds the .perltidyrc that a test has written, so it
    // must be the same folder the runner gets.
    perltidy.setWorkingDirectory(directory);
    perltidy.start(QStringLiteral("perltidy"), QStringList{"-st", "-se"} + extra);
    perltidy.write(code);
    // With -st perltidy reads standard input to its end, so without closing the channel it would
    // keep waiting for more code.
    perltidy.closeWriteChannel();
    perltidy.waitForFinished(30000);
    return perltidy.readAllStandardOutput();
}

} // namespace

class TestTidyRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void formats_data();
    void formats();
    void reportsErrorsWithLines();
    void keepsChineseBytes_data();
    void keepsChineseBytes();
    void refusesOrRejects_data();
    void refusesOrRejects();
    void endsItsProcess_data();
    void endsItsProcess();

    void mapsLines_data();
    void mapsLines();
    void parsesErrors_data();
    void parsesErrors();
    void cutsLineRanges();

private:
    TidyResult run(TidyRunner &runner, const QByteArray &code, const QString &directory, int indent,
                   text::Encoding encoding = text::Encoding::Utf8);

    QTemporaryDir m_home; // no ~/.perltidyrc of the machine's user
    QTemporaryDir m_work;
};

// If this setup fails, Qt Test runs none of the test functions, so a machine without perltidy
// gives one clear message instead of many failed comparisons.
void TestTidyRunner::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    // perltidy also accepts a profile named by this environment variable, which would change the
    // output here even with an empty home.
    qunsetenv("PERLTIDY");
    if (QStandardPaths::findExecutable(QStringLiteral("perltidy")).isEmpty())
        QFAIL("perltidy is not installed (scripts/deps.sh installs it)");
}

// Qt Test calls this before each data row too, so the profile written by one row of formats()
// cannot reach the next row or another test.
void TestTidyRunner::init() {
    QFile::remove(m_work.filePath(QStringLiteral(".perltidyrc")));
}

// Starts the runner and spins the event loop until finished delivers its result. A refused start
// or 30 seconds of silence gives a default TidyResult, so callers notice it only through their own
// comparisons.
TidyResult TestTidyRunner::run(TidyRunner &runner, const QByteArray &code, const QString &directory,
                               int indent, text::Encoding encoding) {
    QSignalSpy done(&runner, &TidyRunner::finished);
    if (!runner.start(code, encoding, directory, indent))
        return TidyResult();
    // wait() counts only signals that arrive while it runs. The runner must therefore emit
    // finished from the event loop after start() has returned, even when it never launches a
    // process.
    if (!done.wait(30000))
        return TidyResult();
    return done.first().first().value<TidyResult>();
}

void TestTidyRunner::formats_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("profile"); // written as the folder's .perltidyrc
    QTest::addColumn<int>("indent");
    QTest::addColumn<QStringList>("byHand"); // perltidy's options for the same result
    QTest::addColumn<int>("expectedIndent"); // of "my (...)" in the sub

    QTest::newRow("defaults with the document's indentation")
        << kMessy << QByteArray() << 3 << QStringList{"-i=3"} << 3;
    // No option is passed by hand in this row, because perltidy reads -i=2 from the folder itself.
    // The result must be indented by 2 although the runner is given 8.
    QTest::newRow("the folder's profile wins over the indentation")
        << kMessy << QByteArray("-i=2\n") << 8 << QStringList() << 2;
    // Empty code must count as tidied with empty output. The -1 skips the indentation check, as
    // there is no "my (" to find.
    QTest::newRow("empty text") << QByteArray() << QByteArray() << 4 << QStringList{"-i=4"} << -1;
}

void TestTidyRunner::formats() {
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, profile);
    QFETCH(int, indent);
    QFETCH(QStringList, byHand);
    QFETCH(int, expectedIndent);
    if (!profile.isEmpty()) {
        // The file object lives only in this block, so its destructor flushes and closes the
        // profile before perltidy reads it.
        QFile rc(m_work.filePath(QStringLiteral(".perltidyrc")));
        QVERIFY(rc.open(QIODevice::WriteOnly));
        rc.write(profile);
    }
    TidyRunner runner;
    const TidyResult result = run(runner, code, m_work.path(), indent);
    QCOMPARE(result.outcome, TidyResult::Outcome::Tidied);
    QCOMPARE(result.text, tidyByHand(code, m_work.path(), byHand));
    QCOMPARE(result.profile.isEmpty(), profile.isEmpty());
    if (expectedIndent >= 0) {
        // The input has "my(" without a blank, so finding "my (" already shows that the code was
        // reformatted.
        const qsizetype my = result.text.indexOf("my (");
        QVERIFY(my > 0);
        // The column is the distance from the character after the preceding line feed: with the
        // line feed at 20 and "my (" at 24, it is 24 - 21 = 3.
        QCOMPARE(my - (result.text.lastIndexOf('\n', my) + 1), expectedIndent);
    }
}

void TestTidyRunner::reportsErrorsWithLines() {
    TidyRunner runner;
    const TidyResult result = run(runner, "sub f {\nif (1) {\nprint 1;\n}\n", m_work.path(), 4);
    QCOMPARE(result.outcome, TidyResult::Outcome::Failed);
    QVERIFY(result.text.isEmpty());
    QVERIFY(!result.messages.isEmpty());
    // The two facts may come in different messages and in any order, so each is collected over the
    // whole list.
    bool namesLine = false, namesBrace = false;
    for (const review::TidyMessage &m : result.messages) {
        namesLine = namesLine || m.line == 4;
        namesBrace = namesBrace || m.text.contains(QStringLiteral("un-matched '{' is on line 1"));
    }
    QVERIFY(namesLine);
    QVERIFY(namesBrace);
    QVERIFY(result.summary().contains(QStringLiteral("代码未改动")));
}

void TestTidyRunner::keepsChineseBytes_data() {
    QTest::addColumn<int>("encoding");
    QTest::newRow("GBK") << int(text::Encoding::Gbk);
    QTest::newRow("UTF-8") << int(text::Encoding::Utf8);
}

void TestTidyRunner::keepsChineseBytes() {
    QFETCH(int, encoding);
    const auto encode = [encoding](const QString &s) {
        return encoding == int(text::Encoding::Gbk) ? text::encodeGbk(s) : s.toUtf8();
    };
    // Expected pieces are encoded just like the code, so the checks compare raw bytes in the
    // document's encoding. A conversion that changed them on the way through would show up.
    const QByteArray string = encode(QStringLiteral("\"中文字符串，含“引号”\""));
    const QByteArray comment = encode(QStringLiteral("# 注释：格式化后不变"));
    const QByteArray code = "my $s=" + string + ";   " + comment + "\nprint $s;\n";
    TidyRunner runner;
    const TidyResult result =
        run(runner, code, m_work.path(), 4, static_cast<text::Encoding>(encoding));
    QCOMPARE(result.outcome, TidyResult::Outcome::Tidied);
    // The blanks around "=" prove that formatting took place, while the string literal between
    // them has to be unchanged.
    QVERIFY(result.text.startsWith("my $s = " + string + ";"));
    QVERIFY(result.text.contains(comment + "\nprint $s;\n"));
}

void TestTidyRunner::refusesOrRejects_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("stubBody"); // a stand-in for perltidy; empty: the real one
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("says");

    // The explicit size keeps the constructor from stopping at the first NUL. The 20 bytes are 9 +
    // 1 + 9 characters and the literal's own terminating NUL.
    QTest::newRow("NUL byte") << QByteArray("print 1;\n\0print 2;\n", 20) << QByteArray()
                              << int(TidyResult::Outcome::Refused) << QStringLiteral("NUL");
    // The stub drains its input before leaving, so the runner can write all the code. Exit code 0
    // with no output for non-empty code still has to count as a failure.
    QTest::newRow("writes nothing")
        << QByteArray("print 1;\n") << QByteArray("cat > /dev/null\nexit 0\n")
        << int(TidyResult::Outcome::Failed) << QStringLiteral("没有输出");
    QTest::newRow("dies without a word")
        << QByteArray("print 1;\n") << QByteArray("cat > /dev/null\nexit 3\n")
        << int(TidyResult::Outcome::Failed) << QStringLiteral("退出码 3");
    QTest::newRow("not installed")
        << QByteArray("print 1;\n") << QByteArray("missing") << int(TidyResult::Outcome::Missing)
        << QStringLiteral("sudo apt install perltidy");
}

void TestTidyRunner::refusesOrRejects() {
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, stubBody);
    QFETCH(int, outcome);
    QFETCH(QString, says);
    QTemporaryDir bin;
    TidyRunner runner;
    // "missing" is a marker, not a script body: the path points into a new temporary folder where
    // no such file is created.
    if (stubBody == "missing")
        runner.set_program(bin.filePath(QStringLiteral("perltidy")));
    else if (!stubBody.isEmpty())
        runner.set_program(reviewtest::writeScript(bin, QStringLiteral("perltidy"), stubBody));
    const TidyResult result = run(runner, code, m_work.path(), 4);
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(result.text.isEmpty());
    // The expected words may stand in the summary or in a message, so both are searched together.
    QString all = result.summary();
    for (const review::TidyMessage &m : result.messages)
        all += m.text;
    QVERIFY2(all.contains(says), qPrintable(all));
}

void TestTidyRunner::endsItsProcess_data() {
    QTest::addColumn<bool>("stop"); // else the time limit ends it
    QTest::newRow("stopped") << true;
    QTest::newRow("timed out") << false;
}

// Ending the run must take down the tool and the child it started, not just the process the runner
// launched itself.
void TestTidyRunner::endsItsProcess() {
    QFETCH(bool, stop);
    QTemporaryDir bin;
    TidyRunner runner;
    runner.set_program(
        reviewtest::writeScript(bin, QStringLiteral("perltidy"), reviewtest::hangingToolBody(bin)));
    // When stop() is tested, the limit lies far beyond the other waits, so it cannot end the run
    // first and give the wrong outcome.
    runner.set_timeout(stop ? 60000 : 3000); // room to write the pids on a busy machine
    QSignalSpy done(&runner, &TidyRunner::finished);
    QVERIFY(runner.start("print 1;\n", text::Encoding::Utf8, m_work.path(), 4));
    const QString childFile = bin.filePath(QStringLiteral("child.pid"));
    QTRY_VERIFY(!reviewtest::readFile(childFile).trimmed().isEmpty());
    const qint64 child = reviewtest::readFile(childFile).trimmed().toLongLong();
    // This file is read once, without polling, so the script has to write it no later than
    // child.pid.
    const qint64 tool =
        reviewtest::readFile(bin.filePath(QStringLiteral("tool.pid"))).trimmed().toLongLong();
    // Without this check the final ones would pass even if the child had never run.
    QVERIFY(reviewtest::processAlive(child));
    if (stop)
        runner.stop();
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().first().value<TidyResult>().outcome,
             stop ? TidyResult::Outcome::Stopped : TidyResult::Outcome::TimedOut);
    // Polled, since a process may take a moment to disappear after finished has been emitted.
    QTRY_VERIFY(!reviewtest::processAlive(tool));
    QTRY_VERIFY(!reviewtest::processAlive(child));
}

// Lines count from 0 here, unlike the line numbers in perltidy's messages, which count from 1.
void TestTidyRunner::mapsLines_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("expected");

    QTest::newRow("blanks only") << QByteArray("a(1,2);\n  b ( 3 );\nc;\n") << 1
                                 << QByteArray("a( 1, 2 );\nb(3);\nc;\n") << 1;
    QTest::newRow("a line split in two") << QByteArray("x; if($a){y;}\nz;\n") << 1
                                         << QByteArray("x;\nif ($a) {\n    y;\n}\nz;\n") << 4;
    QTest::newRow("an added semicolon") << QByteArray("sub f { g() }\nh;\ni;\n") << 2
                                        << QByteArray("sub f {\n    g();\n}\nh;\ni;\n") << 4;
    QTest::newRow("a blank line stays above its code")
        << QByteArray("a;\n\nb;\n") << 1 << QByteArray("a;\n\nb;\n") << 1;
    // A line past the end is clamped to 2, the empty line after the last line feed.
    QTest::newRow("beyond the end") << QByteArray("a;\nb;\n") << 9 << QByteArray("a;\nb;\n") << 2;
}

void TestTidyRunner::mapsLines() {
    QFETCH(QByteArray, before);
    QFETCH(int, line);
    QFETCH(QByteArray, after);
    QFETCH(int, expected);
    QCOMPARE(review::map_line(before, line, after), expected);
}

void TestTidyRunner::parsesErrors_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("perltidy's stream")
        << QStringLiteral("<stdin>: Begin Error Output Stream\n<stdin>: \n"
                          "<stdin>:12: final indentation level: 1\n"
                          "<stdin>: The most recent un-matched '{' is on line 3\n")
        << QList<int>{12, 0}
        << QStringList{"final indentation level: 1", "The most recent un-matched '{' is on line 3"};
    // Without the usual prefix the text is kept whole, except for its line ending.
    QTest::newRow("text of another form") << QStringLiteral("perltidy: bad option\r\n")
                                          << QList<int>{0} << QStringList{"perltidy: bad option"};
}

void TestTidyRunner::parsesErrors() {
    QFETCH(QString, output);
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, texts);
    const QList<review::TidyMessage> messages = review::parse_tidy_errors(output);
    QCOMPARE(messages.size(), lines.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QCOMPARE(messages.at(i).line, lines.at(i));
        QCOMPARE(messages.at(i).text, texts.at(i));
    }
}

// Both ends are counted from 0 and included. A line keeps its line feed, the last one may lack it,
// and a range past the end is empty.
void TestTidyRunner::cutsLineRanges() {
    const QByteArray text = "a\nb\nc";
    QCOMPARE(review::line_range(text, 0, 0), QByteArray("a\n"));
    QCOMPARE(review::line_range(text, 1, 2), QByteArray("b\nc"));
    QCOMPARE(review::line_range(text, 5, 6), QByteArray());
}

// No window is needed, but the application object is: process signals and timeouts are delivered
// through its event loop.
QTEST_GUILESS_MAIN(TestTidyRunner)
#include "tst_tidyrunner.moc"
