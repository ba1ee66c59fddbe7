// The built-in table of policy explanations against the installed Perl::Critic.

#include "review/policies.h"
#include "text/encoding.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// perlcritic --list without any profile: every installed policy with its default severity.
QMap<QString, int> installedPolicies() {
    QProcess perlcritic;
    perlcritic.start(QStringLiteral("perlcritic"), {"--noprofile", "--list"});
    perlcritic.waitForFinished(60000);
    QMap<QString, int> policies;
    for (const QByteArray &line : perlcritic.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2)
            policies.insert(QString::fromLatin1(words.at(1)), words.at(0).toInt());
    }
    return policies;
}

} // namespace

class TestPolicies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tableIsWellFormed();
    void coversEveryInstalledPolicy();
    void namesOnlyInstalledPolicies();
    void looksUp_data();
    void looksUp();
    void parserReportsFaults_data();
    void parserReportsFaults();

private:
    QMap<QString, int> m_installed;
};

void TestPolicies::initTestCase() {
    m_installed = installedPolicies();
    QVERIFY2(m_installed.size() > 50, "perlcritic --list gave too few policies");
}

void TestPolicies::tableIsWellFormed() {
    QFile file(QStringLiteral(":/review/policies.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(text::isValidUtf8(bytes));
    const QString text = QString::fromUtf8(bytes);
    const review::PolicyTableLoad load = review::parse_policy_table(text);
    QVERIFY2(load.errors.isEmpty(), qPrintable(load.errors.join(u'\n')));
    QCOMPARE(review::builtin_policies().size(), load.entries.size());
    QSet<QString> seen;
    for (const review::PolicyExplanation &e : load.entries) {
        QVERIFY2(!seen.contains(e.policy), qPrintable(e.policy + " twice"));
        seen.insert(e.policy);
        // Every text must survive a GBK round trip: the output page may be shown or saved so.
        for (const QString &field : {e.what, e.why, e.fix})
            QVERIFY2(text::decodeGbk(text::encodeGbk(field)) == field, qPrintable(e.policy));
    }
}

// Any severity can be chosen in the preferences, so every policy needs its explanation.
void TestPolicies::coversEveryInstalledPolicy() {
    QStringList missing;
    for (auto it = m_installed.cbegin(); it != m_installed.cend(); ++it)
        if (!review::policy_explanation(it.key()))
            missing << QStringLiteral("%1 (severity %2)").arg(it.key()).arg(it.value());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
}

void TestPolicies::namesOnlyInstalledPolicies() {
    for (const review::PolicyExplanation &e : review::builtin_policies()) {
        QVERIFY2(m_installed.contains(e.policy), qPrintable(e.policy));
        QCOMPARE(e.severity, m_installed.value(e.policy));
    }
}

void TestPolicies::looksUp_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("short name") << QStringLiteral("InputOutput::ProhibitTwoArgOpen") << true;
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
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("原因：")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("改法：")));
    }
}

void TestPolicies::parserReportsFaults_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString full = QStringLiteral("policy: A::B\nseverity: 3\nwhat: w\nwhy: y\nfix: f\n");
    QTest::newRow("a field missing")
        << QStringLiteral("policy: A::B\nseverity: 3\nwhat: w\nwhy: y\n")
        << QStringLiteral("line 1: entry lacks");
    QTest::newRow("severity out of range")
        << QString(full).replace("severity: 3", "severity: 7") << QStringLiteral("bad severity");
    QTest::newRow("unknown field") << full + QStringLiteral("example: x\n")
                                   << QStringLiteral("line 6: unknown field \"example\"");
    QTest::newRow("field given twice")
        << full + QStringLiteral("fix: g\n") << QStringLiteral("line 6: field \"fix\" given twice");
    QTest::newRow("field before any policy")
        << QStringLiteral("what: w\n") << QStringLiteral("line 1: field before any policy");
}

void TestPolicies::parserReportsFaults() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const review::PolicyTableLoad load = review::parse_policy_table(text);
    QVERIFY2(load.errors.join(u'\n').contains(error), qPrintable(load.errors.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestPolicies)
#include "tst_policies.moc"
