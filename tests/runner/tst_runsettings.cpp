// Run settings kept per script file in QSettings (pointed at a temporary folder), their defaults,
// and the recent argument lines.

#include "runner/runsettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using runner::RunSettings;

// Checks that run settings are stored by script path through QSettings and come back equal.
// initTestCase redirects QSettings to a temporary folder before a test constructs one, and init
// empties the store so that no test sees another's entries. The storage tests create a script with
// script(), save a RunSettings under its path and compare what load returns; the last test works
// on the recent argument list in memory alone.
class RunSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaults();
    void keptPerFileAcrossARestart();
    void oneEntryWhateverTheSpelling();
    void defaultFolderFollowsTheScript();
    void recentArgumentsNewestFirstWithoutRepeats();

private:
    QString script(const QString &name);

    QTemporaryDir m_config;
    QTemporaryDir m_dir;
};

void RunSettingsTest::initTestCase() {
    QVERIFY(m_config.isValid() && m_dir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvolen"));
    // A default-constructed QSettings uses the native format and user scope named here. The path
    // must be set before the first such object, since setPath does not affect existing ones.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
}

void RunSettingsTest::init() {
    // The temporary object writes the cleared state back when it is destroyed at the end of the
    // statement.
    QSettings().clear();
}

// Makes the parent folders first, then writes the file only if it does not exist yet, so calling
// it again with the same name gives the same path and leaves the file alone.
QString RunSettingsTest::script(const QString &name) {
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("print 1;\n");
    return path;
}

void RunSettingsTest::defaults() {
    const QString path = script(QStringLiteral("项目/统计.pl"));
    const RunSettings fresh = RunSettings::load(path);
    QCOMPARE(fresh, RunSettings());
    QCOMPARE(fresh.perl, QStringLiteral("perl"));
    QVERIFY(fresh.saveBeforeRun);
    // The stored working folder is empty by default and resolves to the folder the script lies in.
    QCOMPARE(fresh.effective_working_folder(path), m_dir.filePath(QStringLiteral("项目")));
    // A document without a file runs in the home folder and keeps its settings in memory only.
    QCOMPARE(fresh.effective_working_folder(QString()), QDir::homePath());
    RunSettings changed;
    changed.arguments = QStringLiteral("x");
    // Without a path there is no key to save under, so save returns false and the next load still
    // gives plain defaults, not the "x".
    QVERIFY(!changed.save(QString()));
    QCOMPARE(RunSettings::load(QString()), RunSettings());
}

void RunSettingsTest::keptPerFileAcrossARestart() {
    const QString a = script(QStringLiteral("a.pl"));
    const QString b = script(QStringLiteral("子目录/b 空格.pl"));
    RunSettings first;
    first.arguments = QStringLiteral("\"基因 1.txt\" -n 5");
    first.workingFolder = QStringLiteral("/tmp");
    first.perl = QStringLiteral("/opt/perl/bin/perl");
    first.includeFolders = QStringList{QStringLiteral("lib")};
    // The second entry has an equals sign inside its value and must come back as one whole string.
    first.environment = QStringList{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("X=1=2")};
    first.saveBeforeRun = false;
    first.recentArguments = QStringList{first.arguments, QStringLiteral("old")};
    RunSettings second;
    second.arguments = QStringLiteral("other");
    QVERIFY(first.save(a));
    QVERIFY(second.save(b));

    // What a restarted program reads: the settings file as written, through a new QSettings.
    QVERIFY(QFile::exists(QSettings().fileName()));
    QCOMPARE(RunSettings::load(a), first);
    QCOMPARE(RunSettings::load(b), second);
    // A script never saved gets the defaults, even with two other entries in the store.
    QCOMPARE(RunSettings::load(script(QStringLiteral("c.pl"))), RunSettings());
}

void RunSettingsTest::oneEntryWhateverTheSpelling() {
    const QString real = script(QStringLiteral("真/脚本.pl"));
    const QString link = m_dir.filePath(QStringLiteral("链接"));
    // The link gives the same script a second path, through another folder name.
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("真")), link));
    RunSettings s;
    s.arguments = QStringLiteral("kept");
    // Saved through the link with a needless "/./" and loaded by the real path: both spellings
    // must lead to the same key, the canonical file path.
    QVERIFY(s.save(link + QStringLiteral("/./脚本.pl")));
    QCOMPARE(RunSettings::load(real).arguments, QStringLiteral("kept"));
    QCOMPARE(runner::settings_key(link + QStringLiteral("/脚本.pl")),
             QFileInfo(real).canonicalFilePath());
}

void RunSettingsTest::defaultFolderFollowsTheScript() {
    const QString path = script(QStringLiteral("p/s.pl"));
    RunSettings s;
    // This is the script's own folder, spelled with a trailing slash. It must come back as the
    // empty default.
    s.workingFolder = QFileInfo(path).absolutePath() + u'/';
    QVERIFY(s.save(path));
    QVERIFY(RunSettings::load(path).workingFolder.isEmpty());
    // The parent of the script's folder is a real choice, so it is kept as given.
    s.workingFolder = m_dir.path();
    QVERIFY(s.save(path));
    QCOMPARE(RunSettings::load(path).workingFolder, m_dir.path());
}

void RunSettingsTest::recentArgumentsNewestFirstWithoutRepeats() {
    RunSettings s;
    // Enters three more lines than the list may hold. With a maximum of 10, 0 to 12 go in and 0, 1
    // and 2 drop out; "5" then moves to the front and 12 becomes second.
    for (int i = 0; i < RunSettings::kMaxRecentArguments + 3; ++i) {
        s.arguments = QString::number(i);
        s.remember_arguments();
    }
    s.arguments = QStringLiteral("5");
    s.remember_arguments();
    // A line of nothing but spaces is not remembered, so "5" stays first.
    s.arguments = QStringLiteral("   ");
    s.remember_arguments();
    QCOMPARE(s.recentArguments.size(), RunSettings::kMaxRecentArguments);
    QCOMPARE(s.recentArguments.first(), QStringLiteral("5"));
    QCOMPARE(s.recentArguments.count(QStringLiteral("5")), 1);
    QCOMPARE(s.recentArguments.at(1), QString::number(RunSettings::kMaxRecentArguments + 2));
    QVERIFY(!s.recentArguments.contains(QStringLiteral("0")));
}

QTEST_GUILESS_MAIN(RunSettingsTest)
#include "tst_runsettings.moc"
