// perlcritic run through CriticRunner: the findings of a known fixture, from a file and from
// text, the severity, the user's profile, output it does not expect, and runs that are
// stopped or time out.

#include "review/criticrunner.h"
#include "reviewfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using review::CriticFinding;
using review::CriticResult;
using review::CriticRunner;

namespace {

// Breaks five policies of severity 5, each on its own line.
const QByteArray kFiveFaults = "#!/usr/bin/perl\n"
                               "use strict;\n"
                               "use warnings;\n"
                               "open(LOG, \">>log.txt\") or die \"cannot open: $!\";\n"
                               "my $mode = 0755;\n"
                               "my $value = eval \"1 + 2\";\n"
                               "sub lookup { return undef }\n"
                               "print {*LOG} \"mode $mode value $value\\n\";\n";

using Found = QList<QPair<int, QString>>; // line and policy

// Reduces findings to the two parts that can be listed by hand. The order is kept, so comparing
// two lists also checks the order in which findings are reported.
Found linesAndPolicies(const QList<CriticFinding> &findings) {
    Found found;
    for (const CriticFinding &f : findings)
        found << qMakePair(f.line, f.policy);
    return found;
}

const Found kFiveFound{{4, "InputOutput::ProhibitBarewordFileHandles"},
                       {4, "InputOutput::ProhibitTwoArgOpen"},
                       {5, "ValuesAndExpressions::ProhibitLeadingZeros"},
                       {6, "BuiltinFunctions::ProhibitStringyEval"},
                       {7, "Subroutines::ProhibitExplicitReturnUndef"}};

} // namespace

// Most tests go through run(), which starts a CriticRunner on a file or on text and waits for its
// finished signal. The review tests use the installed perlcritic, while the trouble and process
// tests put a shell script in its place through set_program(). The parsing and column tests call
// the free functions directly and start no process.
class TestCriticRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void reviews_data();
    void reviews();
    void honoursTheFolderProfile();
    void reportsTrouble_data();
    void reportsTrouble();
    void endsItsProcess_data();
    void endsItsProcess();
    void parsesFindings_data();
    void parsesFindings();
    void findsColumnsInGbkText();
    void placesColumnsInUtf8_data();
    void placesColumnsInUtf8();

private:
    // Returns a default CriticResult if the review could not start or did not finish within a
    // minute; callers notice by checking the outcome.
    CriticResult run(CriticRunner &runner, bool fromFile, const QByteArray &code);

    QTemporaryDir m_home; // no ~/.perlcriticrc of the machine's user
    // Shared by all tests: it holds the script to review and is the folder passed along with
    // unsaved text, so a profile placed here applies to later reviews too until init() deletes it.
    QTemporaryDir m_work;
};

// A failure here makes Qt Test skip every test of the class, so a missing perlcritic gives one
// clear message instead of many odd ones.
void TestCriticRunner::initTestCase() {
    QVERIFY(m_home.isValid());
    // perlcritic looks for a profile in the home folder, and PERLCRITIC can name another one.
    // Either could switch policies on or off and change the expected findings, so both are
    // neutralised before any process starts.
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("PERLCRITIC");
    if (QStandardPaths::findExecutable(QStringLiteral("perlcritic")).isEmpty())
        QFAIL("perlcritic is not installed (scripts/deps.sh installs it)");
}

void TestCriticRunner::init() {
    // Only honoursTheFolderProfile() writes this file. For the other tests it does not exist, and
    // the failed removal is of no interest.
    QFile::remove(m_work.filePath(QStringLiteral(".perlcriticrc")));
}

CriticResult TestCriticRunner::run(CriticRunner &runner, bool fromFile, const QByteArray &code) {
    // The spy must be listening before the start, or a review that ends quickly could go
    // unnoticed.
    QSignalSpy done(&runner, &CriticRunner::finished);
    bool started = false;
    if (fromFile) {
        const QString path = m_work.filePath(QStringLiteral("script.pl"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(code) != code.size())
            return CriticResult();
        // perlcritic opens the file itself, so buffered bytes must be written out first.
        file.close();
        started = runner.start_file(path);
    } else {
        // Text has no file of its own, so the folder is given separately; the runner uses it to
        // find the folder's profile.
        started = runner.start_text(code, m_work.path());
    }
    if (!started || !done.wait(60000))
        return CriticResult();
    // The signal's first argument is the result; the spy stores it as a QVariant.
    return done.first().first().value<CriticResult>();
}

void TestCriticRunner::reviews_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<Found>("expected");

    QTest::newRow("file, severity 5") << true << 5 << kFiveFaults << kFiveFound;
    QTest::newRow("text, severity 5") << false << 5 << kFiveFaults << kFiveFound;
    Found stern = kFiveFound;
    stern.insert(2, {4, "InputOutput::RequireBriefOpen"});
    // A severity of 0 is this table's sign for "do not call set_severity()", so the row tests the
    // runner's own default.
    QTest::newRow("text, the default severity 4") << false << 0 << kFiveFaults << stern;
    QTest::newRow("clean code") << false << 5 << QByteArray("use strict;\nprint 1;\n") << Found();
}

void TestCriticRunner::reviews() {
    QFETCH(bool, fromFile);
    QFETCH(int, severity);
    QFETCH(QByteArray, code);
    QFETCH(Found, expected);
    CriticRunner runner;
    if (severity > 0)
        runner.set_severity(severity);
    const CriticResult result = run(runner, fromFile, code);
    QCOMPARE(result.outcome, CriticResult::Outcome::Reviewed);
    QCOMPARE(linesAndPolicies(result.findings), expected);
    QVERIFY(result.problems.isEmpty());
    // perlcritic counts columns from 1, and a severity is a lower limit: a review at 4 may report
    // 4 and 5 but nothing milder.
    for (const CriticFinding &f : result.findings) {
        QVERIFY(f.column >= 1);
        QVERIFY(f.severity >= (severity > 0 ? severity : CriticRunner::kDefaultSeverity));
        QVERIFY(!f.message.isEmpty());
    }
    // Clean code has no finding whose column could be checked, and its summary need not contain a
    // number.
    if (!expected.isEmpty()) {
        for (const CriticFinding &f : result.findings)
            if (f.policy == u"ValuesAndExpressions::ProhibitLeadingZeros")
                QCOMPARE(f.column, 12); // "0755" on "my $mode = 0755;"
        QVERIFY(result.summary().contains(QString::number(expected.size())));
    }
}

// The profile turns off two of the five policies. That it works for unsaved text shows that the
// folder handed to start_text() decides which profile counts.
void TestCriticRunner::honoursTheFolderProfile() {
    QFile rc(m_work.filePath(QStringLiteral(".perlcriticrc")));
    QVERIFY(rc.open(QIODevice::WriteOnly));
    rc.write("[-InputOutput::ProhibitTwoArgOpen]\n[-BuiltinFunctions::ProhibitStringyEval]\n");
    rc.close();
    CriticRunner runner;
    runner.set_severity(5);
    // The entries at index 1 and 3 of kFiveFound belong to the disabled policies, so 0, 2 and 4
    // must remain, in their old order.
    const CriticResult result = run(runner, false, kFiveFaults);
    QCOMPARE(result.outcome, CriticResult::Outcome::Reviewed);
    QCOMPARE(linesAndPolicies(result.findings),
             (Found{kFiveFound.at(0), kFiveFound.at(2), kFiveFound.at(4)}));
}

void TestCriticRunner::reportsTrouble_data() {
    QTest::addColumn<QByteArray>("stubBody"); // a stand-in for perlcritic
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("says");

    // The stubs first read all their input, so the runner can finish writing the text before the
    // script ends. Exit code 2 is what perlcritic returns when it has findings, so the code alone
    // would look normal.
    QTest::newRow("unexpected output")
        << QByteArray("cat > /dev/null\necho 'something else entirely'\nexit 2\n")
        << int(CriticResult::Outcome::Failed) << QStringLiteral("something else entirely");
    // Exit code 0 with no finding would normally mean clean code. Output that cannot be understood
    // must turn it into a failure, or the user would be told that all is well.
    QTest::newRow("unexpected output, no finding, success")
        << QByteArray("cat > /dev/null\necho 'all is well, perhaps'\nexit 0\n")
        << int(CriticResult::Outcome::Failed) << QStringLiteral("all is well, perhaps");
    QTest::newRow("its own error")
        << QByteArray("cat > /dev/null\necho 'Fatal error while critiquing' >&2\nexit 1\n")
        << int(CriticResult::Outcome::Failed) << QStringLiteral("Fatal error while critiquing");
    // The word "missing" is not a script but a sign for the test to name a program that does not
    // exist.
    QTest::newRow("not installed") << QByteArray("missing") << int(CriticResult::Outcome::Missing)
                                   << QStringLiteral("sudo apt install libperl-critic-perl");
}

void TestCriticRunner::reportsTrouble() {
    QFETCH(QByteArray, stubBody);
    QFETCH(int, outcome);
    QFETCH(QString, says);
    // Declared before the runner and so destroyed after it: the script's folder stays in place as
    // long as the runner lives.
    QTemporaryDir bin;
    CriticRunner runner;
    if (stubBody == "missing")
        runner.set_program(bin.filePath(QStringLiteral("perlcritic")));
    else
        runner.set_program(reviewtest::writeScript(bin, QStringLiteral("perlcritic"), stubBody));
    const CriticResult result = run(runner, false, "print 1;\n");
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(result.findings.isEmpty());
    // The text may turn up in the summary or among the problems; the test leaves open which of
    // them carries it.
    const QString all = result.summary() + result.problems.join(u'\n');
    QVERIFY2(all.contains(says), qPrintable(all));
}

void TestCriticRunner::endsItsProcess_data() {
    QTest::addColumn<bool>("stop"); // else the time limit ends it
    QTest::newRow("stopped") << true;
    QTest::newRow("timed out") << false;
}

void TestCriticRunner::endsItsProcess() {
    QFETCH(bool, stop);
    QTemporaryDir bin;
    CriticRunner runner;
    runner.set_program(reviewtest::writeScript(bin, QStringLiteral("perlcritic"),
                                               reviewtest::hangingToolBody(bin)));
    runner.set_timeout(stop ? 60000 : 3000); // room to write the pids on a busy machine
    QSignalSpy done(&runner, &CriticRunner::finished);
    QVERIFY(runner.start_text("print 1;\n", m_work.path()));
    // The refusal must not disturb the first review, whose single result is checked further down.
    QVERIFY(!runner.start_text("print 2;\n", m_work.path())); // one review at a time
    const QString childFile = bin.filePath(QStringLiteral("child.pid"));
    // The tool writes its child's process id when it gets that far, so the test polls for the file
    // before going on.
    QTRY_VERIFY(!reviewtest::readFile(childFile).trimmed().isEmpty());
    const qint64 child = reviewtest::readFile(childFile).trimmed().toLongLong();
    const qint64 tool =
        reviewtest::readFile(bin.filePath(QStringLiteral("tool.pid"))).trimmed().toLongLong();
    // Without this check the last one would also pass for a child that had never run.
    QVERIFY(reviewtest::processAlive(child));
    if (stop)
        runner.stop();
    // The wait is longer than the 3 second limit of the second row, so the time-out has room to
    // happen.
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().first().value<CriticResult>().outcome,
             stop ? CriticResult::Outcome::Stopped : CriticResult::Outcome::TimedOut);
    // A process may take a moment to disappear after the result is reported, hence the repeated
    // checks.
    QTRY_VERIFY(!reviewtest::processAlive(tool));
    QTRY_VERIFY(!reviewtest::processAlive(child));
}

void TestCriticRunner::parsesFindings_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QList<CriticFinding>>("findings");
    QTest::addColumn<QStringList>("unparsed");

    // The fields are line, column, severity, policy and message, separated by tabs. The second
    // line ends in CR LF, and the CR must not end up in the message.
    QTest::newRow("two findings")
        << QByteArray("=critic\t3\t7\t5\tA::B\tFirst\n=critic\t9\t1\t2\tC::D\tSecond\r\n")
        << QList<CriticFinding>{{3, 7, 5, "A::B", "First"}, {9, 1, 2, "C::D", "Second"}}
        << QStringList();
    // Only the first five tabs separate fields; whatever follows belongs to the message, so its
    // own tab is kept.
    QTest::newRow("a tab inside the message")
        << QByteArray("=critic\t1\t1\t4\tA::B\tx\ty\n")
        << QList<CriticFinding>{{1, 1, 4, "A::B", "x\ty"}} << QStringList();
    // Each line breaks one rule: no marker, line number 0, severity 9, a column that is no number,
    // and missing policy and message. They come back unchanged and in order, while the empty line
    // at the end is dropped.
    QTest::newRow("stray and broken lines")
        << QByteArray("hello\n=critic\t0\t1\t4\tA::B\tline 0\n=critic\t2\t1\t9\tA::B\tsev 9\n"
                      "=critic\t2\tx\t4\tA::B\tcolumn\n=critic\t2\t1\t4\n\n")
        << QList<CriticFinding>()
        << QStringList{"hello", "=critic\t0\t1\t4\tA::B\tline 0", "=critic\t2\t1\t9\tA::B\tsev 9",
                       "=critic\t2\tx\t4\tA::B\tcolumn", "=critic\t2\t1\t4"};
}

void TestCriticRunner::parsesFindings() {
    QFETCH(QByteArray, output);
    QFETCH(QList<CriticFinding>, findings);
    QFETCH(QStringList, unparsed);
    QStringList rest;
    QCOMPARE(review::parse_findings(output, &rest), findings);
    QCOMPARE(rest, unparsed);
}

// Joins the two halves that the next test checks separately: perlcritic counts the column in the
// GBK bytes it was given, and utf8_offset() turns it into a position in the editor's UTF-8 text.
void TestCriticRunner::findsColumnsInGbkText() {
    const QString line = QStringLiteral("my $s = \"中文\"; my $m = 0755;");
    const QByteArray code = "#!/usr/bin/perl\nuse strict;\n" + text::encodeGbk(line) + "\n";
    CriticRunner runner;
    runner.set_severity(5);
    const CriticResult result = run(runner, false, code);
    QCOMPARE(result.outcome, CriticResult::Outcome::Reviewed);
    // The "use strict" line keeps another severity 5 policy quiet, so the leading zero is the only
    // finding.
    QCOMPARE(result.findings.size(), 1);
    const CriticFinding &f = result.findings.first();
    QCOMPARE(f.line, 3);
    const int offset = review::utf8_offset(text::encodeGbk(line), f.column, text::Encoding::Gbk);
    QCOMPARE(line.toUtf8().mid(offset, 4), QByteArray("0755"));
}

void TestCriticRunner::placesColumnsInUtf8_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("offset");
    // "0755" follows a two-character string: 2 bytes each in GBK, 3 in UTF-8.
    const QString line = QStringLiteral("my $s = \"中文\"; my $m = 0755;");
    // In GBK the number starts after 24 bytes, so its column is 25. The two characters before it
    // take 4 bytes there and 6 in UTF-8, which moves the offset to 26.
    QTest::newRow("GBK") << line << int(text::Encoding::Gbk) << 25 << 26;
    // Here the column already counts UTF-8 bytes, so only the step from counting at 1 to counting
    // at 0 remains: 27 becomes 26.
    QTest::newRow("UTF-8") << line << int(text::Encoding::Utf8) << 27 << 26;
    QTest::newRow("column 1") << line << int(text::Encoding::Gbk) << 1 << 0;
    // A column behind the end of the line is limited to its length, here 2, so the offset never
    // points outside the text.
    QTest::newRow("past the end") << QStringLiteral("ab") << int(text::Encoding::Gbk) << 9 << 2;
}

void TestCriticRunner::placesColumnsInUtf8() {
    QFETCH(QString, line);
    QFETCH(int, encoding);
    QFETCH(int, column);
    QFETCH(int, offset);
    const auto enc = static_cast<text::Encoding>(encoding);
    const QByteArray bytes = enc == text::Encoding::Gbk ? text::encodeGbk(line) : line.toUtf8();
    QCOMPARE(review::utf8_offset(bytes, column, enc), offset);
    // The rows with offset 26 are those that should land on the number; this confirms that the
    // expected value itself is right.
    if (offset == 26)
        QCOMPARE(line.toUtf8().mid(offset, 4), QByteArray("0755"));
}

// No window is needed: a core application is enough for the event loop that the processes and
// signals use.
QTEST_GUILESS_MAIN(TestCriticRunner)
#include "tst_criticrunner.moc"
