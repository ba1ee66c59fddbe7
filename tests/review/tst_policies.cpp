// The built-in table of policy explanations against the installed Perl::Critic.

#include "review/policies.h"
#include "text/encoding.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// perlcritic --list without any profile: every installed policy with its default severity.
QMap<QString, int> installedPolicies() {
    QProcess perlcritic;
    perlcritic.start(QStringLiteral("perlcritic"), {"--noprofile", "--list"});
    // The result is not checked here: if perlcritic is absent or fails, the map comes out empty or
    // small, and initTestCase() stops the run.
    perlcritic.waitForFinished(60000);
    QMap<QString, int> policies;
    for (const QByteArray &line : perlcritic.readAllStandardOutput().split('\n')) {
        // A line such as "5 InputOutput::ProhibitTwoArgOpen" gives the severity and then the name.
        // simplified() removes surplus blanks, and lines with fewer than two words, such as the
        // empty one after the last line feed, are skipped.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2)
            policies.insert(QString::fromLatin1(words.at(1)), words.at(0).toInt());
    }
    return policies;
}

// Where perlcritic named each policy it flagged: file path -> policies.
using Flags = QHash<QString, QSet<QString>>;

// A line feed is added after the text, since a snippet is stored without its last one. An empty
// text therefore gives a file with one empty line.
bool writeFile(const QString &path, const QString &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8() + '\n') >= 0;
}

// One perlcritic over all the files with every policy on (as a review at severity 1 runs them),
// naming file and policy of each finding: one process for all, not one for each policy, so the
// whole table is checked in seconds rather than minutes.
void startCritic(QProcess &perlcritic, const QStringList &files) {
    // start() returns at once, so the caller can launch a second perlcritic before waiting for the
    // first. The format gives one line per finding, with the file, a tab and the policy's short
    // name, which is the form the table uses.
    perlcritic.start(QStringLiteral("perlcritic"),
                     QStringList{"--noprofile", "--severity", "1", "--nocolor", "--quiet",
                                 "--verbose", "%f\t%p\n"} +
                         files);
}

// Waits for a process begun by startCritic() and sorts its findings by file. failure is written
// only when something went wrong, so one string can serve several calls and stays empty if all of
// them succeed.
Flags readFlags(QProcess &perlcritic, QString *failure) {
    Flags flags;
    // The wait is up to five minutes because a single process goes through every snippet.
    if (!perlcritic.waitForFinished(300000) || perlcritic.exitStatus() != QProcess::NormalExit ||
        perlcritic.exitCode() == 1) { // 1: perlcritic failed; 2: it found something
        *failure = QStringLiteral("perlcritic failed: ") +
                   QString::fromUtf8(perlcritic.readAllStandardError());
        return flags;
    }
    for (const QByteArray &line : perlcritic.readAllStandardOutput().split('\n')) {
        // The last tab is the separator because a policy name never contains one, while a path
        // could. Lines without a tab or without a path are passed over.
        const qsizetype tab = line.lastIndexOf('\t');
        if (tab > 0)
            flags[QString::fromUtf8(line.left(tab))].insert(QString::fromUtf8(line.mid(tab + 1)));
    }
    return flags;
}

} // namespace

// Compares the built-in table with the perlcritic on this machine and also tests the parser behind
// that table. The list of installed policies is read once in initTestCase() and shared by the two
// coverage tests. Those check both directions, so an update of Perl::Critic that adds, removes or
// re-rates a policy shows up here, and the example test then runs the table's own snippets through
// perlcritic.
class TestPolicies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tableIsWellFormed();
    void coversEveryInstalledPolicy();
    void namesOnlyInstalledPolicies();
    void examplesShowWhatThePolicyFlags();
    void readsSnippets();
    void looksUp_data();
    void looksUp();
    void parserReportsFaults_data();
    void parserReportsFaults();

private:
    // Policy name to default severity, filled before the first test and not changed afterwards.
    QMap<QString, int> m_installed;
};

void TestPolicies::initTestCase() {
    m_installed = installedPolicies();
    // An empty list would make the coverage test pass without checking anything, so a list that is
    // far too short ends the run here.
    QVERIFY2(m_installed.size() > 50, "perlcritic --list gave too few policies");
}

void TestPolicies::tableIsWellFormed() {
    // The table is compiled into the program as a resource; the test reads the raw text because
    // the errors found while parsing are needed here.
    QFile file(QStringLiteral(":/review/policies.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Checked on the bytes, since QString::fromUtf8() would silently put replacement characters in
    // place of broken sequences.
    QVERIFY(text::isValidUtf8(bytes));
    const QString text = QString::fromUtf8(bytes);
    const review::PolicyTableLoad load = review::parse_policy_table(text);
    QVERIFY2(load.errors.isEmpty(), qPrintable(load.errors.join(u'\n')));
    // The table the program uses must have as many entries as this fresh parse, so none was lost
    // on the way.
    QCOMPARE(review::builtin_policies().size(), load.entries.size());
    QSet<QString> seen;
    for (const review::PolicyExplanation &e : load.entries) {
        QVERIFY2(!seen.contains(e.policy), qPrintable(e.policy + " twice"));
        // A second entry for the same policy would go unnoticed in use, because a lookup by name
        // returns just one.
        seen.insert(e.policy);
        // Every text must survive a GBK round trip: the output page may be shown or saved so.
        for (const QString &field : {e.what, e.why, e.fix, e.wrong, e.right, e.unchecked})
            QVERIFY2(text::decodeGbk(text::encodeGbk(field)) == field, qPrintable(e.policy));
    }
}

// Any severity can be chosen in the preferences, so every policy needs its explanation.
void TestPolicies::coversEveryInstalledPolicy() {
    // All gaps are collected before the check, so one run names every policy that still needs an
    // entry, along with its severity.
    QStringList missing;
    for (auto it = m_installed.cbegin(); it != m_installed.cend(); ++it)
        if (!review::policy_explanation(it.key()))
            missing << QStringLiteral("%1 (severity %2)").arg(it.key()).arg(it.value());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
}

void TestPolicies::namesOnlyInstalledPolicies() {
    // The opposite direction: an entry for a policy that was renamed or removed fails here, and so
    // does one whose severity differs from the installed default.
    for (const review::PolicyExplanation &e : review::builtin_policies()) {
        QVERIFY2(m_installed.contains(e.policy), qPrintable(e.policy));
        QCOMPARE(e.severity, m_installed.value(e.policy));
    }
}

// Every example is saved as a file and reviewed: the wrong one must draw its policy's finding,
// the right one must not. Both kinds go to perlcritic at once, one process each.
void TestPolicies::examplesShowWhatThePolicyFlags() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // perltidy's defaults, whatever the user running the test has set up.
    const QString perltidyrc = dir.filePath(QStringLiteral("empty.perltidyrc"));
    // Named by PERLTIDY below, this file holds no options, so layout policies judge the snippets
    // by perltidy's defaults.
    QVERIFY(writeFile(perltidyrc, QString()));
    QStringList unchecked;
    // The pointers refer to entries of the built-in table itself, which is not changed while the
    // test runs. Keeping path and entry together allows each finding to be traced back to its
    // policy.
    QList<std::pair<QString, const review::PolicyExplanation *>> wrongFiles, rightFiles;
    const QList<review::PolicyExplanation> &table = review::builtin_policies();
    for (qsizetype i = 0; i < table.size(); ++i) {
        const review::PolicyExplanation &e = table.at(i);
        // Such an entry states why perlcritic cannot show the fault. It is listed in the test's
        // output, so the exceptions stay visible.
        if (!e.unchecked.isEmpty()) {
            unchecked << e.policy + QStringLiteral(": ") + e.unchecked;
            continue;
        }
        // A folder each, so that every snippet can have the file name its entry asks for.
        for (const bool wrong : {true, false}) {
            // The index keeps the folders apart, for example "0-wrong" and "0-right", even if many
            // entries ask for the same file name.
            const QString folder = QStringLiteral("%1-%2").arg(i).arg(
                wrong ? QStringLiteral("wrong") : QStringLiteral("right"));
            QVERIFY(QDir(dir.path()).mkdir(folder));
            // Some policies depend on the file's name or kind, so an entry may name its file; the
            // others get a plain script.
            const QString path = dir.filePath(
                folder + u'/' + (e.file.isEmpty() ? QStringLiteral("example.pl") : e.file));
            QVERIFY(writeFile(path, wrong ? e.wrong : e.right));
            (wrong ? wrongFiles : rightFiles).append({path, &e});
        }
    }
    auto paths = [](const QList<std::pair<QString, const review::PolicyExplanation *>> &files) {
        QStringList list;
        for (const auto &file : files)
            list << file.first;
        return list;
    };
    QElapsedTimer clock;
    clock.start();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PERLTIDY"), perltidyrc);
    QProcess onWrong, onRight;
    onWrong.setProcessEnvironment(environment);
    onRight.setProcessEnvironment(environment);
    // Both processes are started before either is waited for, so they run side by side. Keeping
    // wrong and right snippets in separate runs also lets each list be checked by itself.
    startCritic(onWrong, paths(wrongFiles));
    startCritic(onRight, paths(rightFiles));
    QString failure;
    // The paths in these results are the ones given on the command line, so they can be looked up
    // unchanged further down.
    const Flags wrongFlags = readFlags(onWrong, &failure);
    const Flags rightFlags = readFlags(onRight, &failure);
    // This must come before the snippets are judged: after a failed run the findings would be
    // empty, and every wrong snippet would seem unflagged.
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    qInfo("perlcritic on %lld snippets: %lld ms", qlonglong(wrongFiles.size() + rightFiles.size()),
          qlonglong(clock.elapsed()));
    if (!unchecked.isEmpty())
        qInfo("not checked by perlcritic:\n%s", qPrintable(unchecked.join(u'\n')));

    // Only the entry's own policy counts. With all policies on, a short snippet usually draws
    // other findings as well, and those are ignored. Faults are gathered so that one run reports
    // them all.
    QStringList faults;
    for (const auto &[path, e] : std::as_const(wrongFiles))
        if (!wrongFlags.value(path).contains(e->policy))
            faults << QStringLiteral("%1: the wrong snippet is not flagged").arg(e->policy);
    for (const auto &[path, e] : std::as_const(rightFiles))
        if (rightFlags.value(path).contains(e->policy))
            faults << QStringLiteral("%1: the right snippet is flagged").arg(e->policy);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// Snippets keep what Perl needs: lines starting with '#', blank lines, blanks at the end.
void TestPolicies::readsSnippets() {
    // In the table a snippet begins beside its label and goes on in lines that start with '|'. The
    // first entry has blanks at the end, a first line starting with '#', an empty line and an
    // indented comment, all of which a careless parser could drop.
    const review::PolicyTableLoad load = review::parse_policy_table(
        QStringLiteral("policy: A::B\nseverity: 2\nwhat: w\nwhy: y\nfix: f\n"
                       "wrong: my $x = 1;   \n"
                       "right: #!/usr/bin/perl\n|\n|    # indented comment\n|print 1;\n"
                       "file: Example.pm\n"
                       "\npolicy: C::D\nseverity: 1\nwhat: w\nwhy: y\nfix: f\nwrong: a\nright: b\n"
                       "unchecked: cannot be shown\n"));
    QVERIFY2(load.errors.isEmpty(), qPrintable(load.errors.join(u'\n')));
    QCOMPARE(load.entries.size(), 2);
    const review::PolicyExplanation &e = load.entries.at(0);
    QCOMPARE(e.wrong, QStringLiteral("my $x = 1;   "));
    // Only the '|' is removed from a continued line: alone it gives an empty line, and the four
    // blanks after it stay as indentation.
    QCOMPARE(e.right, QStringLiteral("#!/usr/bin/perl\n\n    # indented comment\nprint 1;"));
    QCOMPARE(e.file, QStringLiteral("Example.pm"));
    QCOMPARE(load.entries.at(1).unchecked, QStringLiteral("cannot be shown"));
    // One line beside its label; several lines under it, indented.
    const QStringList lines = review::explanation_lines(e);
    // The first three lines are what, why and fix, so the snippets begin at index 3. Each line of
    // a longer snippet gets four blanks in front, which makes the empty line four blanks and the
    // indented comment eight.
    QCOMPARE(lines.mid(3),
             (QStringList{QStringLiteral("错误写法：my $x = 1;   "), QStringLiteral("正确写法："),
                          QStringLiteral("    #!/usr/bin/perl"), QStringLiteral("    "),
                          QStringLiteral("        # indented comment"),
                          QStringLiteral("    print 1;")}));
}

void TestPolicies::looksUp_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("short name") << QStringLiteral("InputOutput::ProhibitTwoArgOpen") << true;
    // perlcritic can name a policy with or without its module prefix; both forms must lead to the
    // same entry.
    QTest::newRow("full name") << QStringLiteral(
                                      "Perl::Critic::Policy::InputOutput::ProhibitTwoArgOpen")
                               << true;
    QTest::newRow("unknown") << QStringLiteral("InputOutput::ProhibitEverything") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPolicies::looksUp() {
    QFETCH(QString, name);
    QFETCH(bool, found);
    const review::PolicyExplanation *e = review::policy_explanation(name);
    QCOMPARE(e != nullptr, found);
    if (found) {
        QCOMPARE(e->policy, QStringLiteral("InputOutput::ProhibitTwoArgOpen"));
        const QStringList lines = review::explanation_lines(*e);
        // Three lines of text and one for each snippet. This holds because both snippets of this
        // policy are a single line; a longer one would add lines and change the check.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("原因：")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("改法：")));
        QCOMPARE(lines.at(3), QStringLiteral("错误写法：") + e->wrong);
        QCOMPARE(lines.at(4), QStringLiteral("正确写法：") + e->right);
    }
}

void TestPolicies::parserReportsFaults_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString full = QStringLiteral(
        "policy: A::B\nseverity: 3\nwhat: w\nwhy: y\nfix: f\nwrong: bad\nright: good\n");
    // A missing field has no line of its own, so the error gives the line where the entry begins.
    QTest::newRow("a field missing")
        << QStringLiteral("policy: A::B\nseverity: 3\nwhat: w\nwhy: y\nwrong: a\nright: b\n")
        << QStringLiteral("policies.txt line 1: entry lacks the field(s) fix");
    QTest::newRow("no wrong snippet") << QString(full).remove("wrong: bad\n")
                                      << QStringLiteral("policies.txt line 1: entry lacks the "
                                                        "field(s) wrong");
    QTest::newRow("no snippets, after another entry")
        << full + QStringLiteral("\npolicy: C::D\nseverity: 3\nwhat: w\nwhy: y\nfix: f\n")
        << QStringLiteral("policies.txt line 9: entry lacks the field(s) wrong, right");
    // The label is present but only blanks follow it, which counts as no snippet at all.
    QTest::newRow("blank right snippet")
        << QString(full).replace("right: good", "right:   ")
        << QStringLiteral("line 1: entry lacks the field(s) right");
    QTest::newRow("severity out of range")
        << QString(full).replace("severity: 3", "severity: 7") << QStringLiteral("bad severity");
    QTest::newRow("unknown field") << full + QStringLiteral("example: x\n")
                                   << QStringLiteral("line 8: unknown field \"example\"");
    QTest::newRow("field given twice")
        << full + QStringLiteral("fix: g\n") << QStringLiteral("line 8: field \"fix\" given twice");
    QTest::newRow("snippet line with no snippet")
        << QString(full).replace("fix: f\n", "fix: f\n|more\n")
        << QStringLiteral("line 6: '|' line with no snippet above it");
    QTest::newRow("field before any policy")
        << QStringLiteral("what: w\n") << QStringLiteral("line 1: field before any policy");
}

void TestPolicies::parserReportsFaults() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const review::PolicyTableLoad load = review::parse_policy_table(text);
    // All messages are searched as one text, so a row still passes if the same fault leads to
    // further errors.
    QVERIFY2(load.errors.join(u'\n').contains(error), qPrintable(load.errors.join(u'\n')));
}

// The tests need processes and resources but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestPolicies)
#include "tst_policies.moc"
