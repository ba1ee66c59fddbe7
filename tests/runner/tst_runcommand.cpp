// What a run starts, run with real perl from a folder other than the script's: the working
// folder, include folders, environment and arguments reach the script as a terminal would give
// them; bad settings are refused before anything starts; the perl's version is asked without
// blocking.

#include "runner/perlprobe.h"
#include "runner/runcommand.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using runner::PerlProbe;
using runner::PerlVersion;
using runner::RunCommand;
using runner::RunField;
using runner::RunSettings;

// Test data columns hold their values in a QVariant, so RunField must be a declared metatype
// before badInputIsRefused_data() can add a column of it and QFETCH can read it back.
Q_DECLARE_METATYPE(RunField)

namespace {

// Creates the parent folders first, so a path such as lib/My/Util.pm needs no separate mkpath. An
// existing file is truncated. The execute bit is added after closing and for the owner alone;
// without the flag the file stays non-executable, which the "bin/plain" and "data/input.txt" rows
// rely on.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

// A byte string with its NUL bytes, sized by the literal.
template <std::size_t N> QByteArray bytes(const char (&text)[N]) {
    // N counts the literal's closing NUL, hence N - 1: for "a\0b" N is 4 and 3 bytes are kept.
    // Building from the bare pointer would stop at the first NUL and keep just "a". In literals
    // passed here, a digit from 0 to 7 must not follow \0 directly, since C++ would read it as
    // part of the octal escape.
    return QByteArray(text, N - 1);
}

struct Ran {
    QByteArray output;
    int code = -1;
};

// Starts the command from its own four parts: program, argv, working folder and environment. The
// list form of start() involves no shell, so each argv entry reaches the program unchanged.
Ran run(const RunCommand &command) {
    QProcess process;
    // Perl writes warnings, die messages and the "syntax OK" of -c to stderr; merging the channels
    // lets one output buffer show them next to what the script prints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(command.workingFolder);
    process.setProcessEnvironment(command.environment);
    process.start(command.program, command.argv);
    process.waitForFinished(30000);
    return {process.readAll(), process.exitCode()};
}

} // namespace

// QtTest calls initTestCase() once before the other slots, and calls each _data slot before the
// test it feeds. The files made there are shared by all tests, so a test that changed or deleted
// one would affect those after it.
class RunCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scriptRunsAsInATerminalInItsFolder_data();
    void scriptRunsAsInATerminalInItsFolder();
    void differentPerlGetsTheWholeArgv();
    void unsavedCopyRunsInTheHomeFolder();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void headerLineSaysWhatRuns();
    void checkUsesTheRunsSetUpAndNamesTheFile_data();
    void checkUsesTheRunsSetUpAndNamesTheFile();
    void probeAsksTheVersion_data();
    void probeAsksTheVersion();
    void probeRefusesWhatIsNotPerl_data();
    void probeRefusesWhatIsNotPerl();
    void onlyTheLatestProbeReports();
    void versionParsed_data();
    void versionParsed();

private:
    QString proj(const QString &name = QString()) const {
        return name.isEmpty() ? m_proj : m_proj + u'/' + name;
    }

    QTemporaryDir m_dir;
    QString m_proj;    // the scripts' folder (canonical)
    QString m_wrapper; // a perl that records its argv in argv.log beside it
    QString m_version; // what the real perl says $^V is
};

void RunCommandTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The space and the Chinese characters put every script path through quoting and encoding,
    // where a plain ASCII name would hide mistakes.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("项目 一")));
    // The folder has to exist by now, because canonicalFilePath() gives an empty string for a
    // missing path. Links are resolved since where.pl prints getcwd(), which reports the real path
    // even when the temporary folder is reached through a link.
    m_proj = QFileInfo(m_dir.filePath(QStringLiteral("项目 一"))).canonicalFilePath();
    // The relative path opens only if the working folder is the script's; from "elsewhere" the
    // script dies with "cannot: ...".
    writeFile(proj("read.pl"), "open my $f, '<', 'data/input.txt' or die \"cannot: $!\\n\";\n"
                               "print <$f>;\n");
    writeFile(proj("data/input.txt"), "第一行\n");
    writeFile(proj("findbin.pl"), "use FindBin;\nuse lib \"$FindBin::Bin/lib\";\nuse My::Util;\n"
                                  "print My::Util::hello(), \"\\n\";\n");
    writeFile(proj("lib/My/Util.pm"), "package My::Util;\nsub hello { 'hello from util' }\n1;\n");
    // Nothing in inc.pl names "extra", so the script finds this module only when the folder comes
    // in as an include folder.
    writeFile(proj("extra/Only/Here.pm"), "package Only::Here;\nsub x { 'only here' }\n1;\n");
    writeFile(proj("inc.pl"), "use Only::Here;\nprint Only::Here::x(), \"\\n\";\n");
    // A NUL after each argument keeps the boundaries visible: an empty argument shows as a lone
    // NUL, and spaces inside an argument cannot pass for separators.
    writeFile(proj("args.pl"), "print \"$_\\0\" for @ARGV;\n");
    writeFile(proj("env.pl"), "print \"$ENV{TARVOLEN_A}|$ENV{TARVOLEN_B}\";\n");
    writeFile(proj("where.pl"), "use Cwd;\nprint \"$0\\n\", getcwd(), \"\\n\";\n");
    writeFile(proj("bad.pl"), "use strict;\nmy $x = ;\n");
    // Perl would take a bare "-e" as its own option; this file proves that the script name comes
    // after "--".
    writeFile(proj("-e"), "print \"named like an option\\n\";\n");
    m_wrapper = m_dir.filePath(QStringLiteral("bin/fakeperl"));
    // Writes every argument followed by a NUL to argv.log, replacing the log of the run before,
    // then uses exec to become perl, so output and exit code are perl's own.
    writeFile(m_wrapper,
              "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/argv.log\"\n"
              "exec perl \"$@\"\n",
              true);
    writeFile(m_dir.filePath(QStringLiteral("bin/hello")), "#!/bin/sh\necho hello\n", true);
    writeFile(m_dir.filePath(QStringLiteral("bin/silent")), "#!/bin/sh\nexit 1\n", true);
    // With exec the sleep takes over the shell's process, so killing the started process ends the
    // sleep too and leaves no child behind.
    writeFile(m_dir.filePath(QStringLiteral("bin/waits")), "#!/bin/sh\nexec sleep 60\n", true);
    writeFile(m_dir.filePath(QStringLiteral("bin/plain")), "not a program\n");

    // The installed perl supplies the expected version, so the probe tests hold for whichever
    // release is in PATH. Requiring the leading "v" stops here if perl gave an error text instead.
    QProcess perl;
    perl.start(QStringLiteral("perl"), {QStringLiteral("-e"), QStringLiteral("print $^V")});
    QVERIFY(perl.waitForFinished(10000));
    m_version = QString::fromLatin1(perl.readAll());
    QVERIFY(m_version.startsWith(u'v'));

    // The program runs elsewhere: nothing may depend on its own folder.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere")));
    QVERIFY(QDir::setCurrent(m_dir.filePath(QStringLiteral("elsewhere"))));
}

void RunCommandTest::scriptRunsAsInATerminalInItsFolder_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("includes");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("reads data/input.txt beside it")
        << "read.pl" << QString() << QStringList() << QStringList() << QByteArray("第一行\n");
    QTest::newRow("FindBin, use lib and a module under lib/")
        << "findbin.pl" << QString() << QStringList() << QStringList()
        << QByteArray("hello from util\n");
    // Eight arguments come out: quotes and backslashes are removed, '' survives as an empty
    // argument between two NULs, and $HOME and *.pl stay literal because nothing expands variables
    // or wildcards.
    QTest::newRow("arguments with spaces, quotes and Chinese arrive exactly")
        << "args.pl"
        << QStringLiteral("\"基因 1.txt\" it\\'s 'say \"hi\"' a\\ b 中文 '' $HOME *.pl")
        << QStringList() << QStringList()
        << bytes("基因 1.txt\0it's\0say \"hi\"\0a b\0中文\0\0$HOME\0*.pl\0");
    // "extra" is resolved against the working folder, here the script's. The empty second entry
    // must be passed over, not refused as a missing folder.
    QTest::newRow("include folder relative to the working folder")
        << "inc.pl" << QString() << QStringList{QStringLiteral("extra"), QString()} << QStringList()
        << QByteArray("only here\n");
    // Blanks before a name are dropped, but the value keeps its trailing space. The split is at
    // the first "=", so "TARVOLEN_B=x=y" gives the value "x=y".
    QTest::newRow("environment additions, values kept as typed")
        << "env.pl" << QString() << QStringList()
        << QStringList{QStringLiteral("TARVOLEN_A=甲 乙 "), QStringLiteral("  TARVOLEN_B=x=y")}
        << QByteArray("甲 乙 |x=y");
    // The script is started by its bare name, so $0 has no folder in it, while getcwd() gives the
    // full canonical one.
    QTest::newRow("$0 is the name a terminal there gives")
        << "where.pl" << QString() << QStringList() << QStringList()
        << (QByteArray("where.pl\n") + m_proj.toUtf8() + '\n');
    QTest::newRow("a script named like an option is still the script")
        << "-e" << QString() << QStringList() << QStringList()
        << QByteArray("named like an option\n");
}

void RunCommandTest::scriptRunsAsInATerminalInItsFolder() {
    QFETCH(QString, script);
    QFETCH(QString, arguments);
    QFETCH(QStringList, includes);
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, expected);
    RunSettings settings;
    settings.arguments = arguments;
    settings.includeFolders = includes;
    settings.environment = environment;
    // A saved script passes the same path twice. The two differ for unsaved text, where the first
    // is empty and the second names the copy to run.
    const auto built = runner::build_run_command(settings, proj(script), proj(script));
    QVERIFY2(built.command, qPrintable(built.problem ? built.problem->message : QString()));
    QVERIFY(!built.problem);
    QCOMPARE(built.command->workingFolder, m_proj);
    const Ran ran = run(*built.command);
    QCOMPARE(ran.output, expected);
    QCOMPARE(ran.code, 0);
}

void RunCommandTest::differentPerlGetsTheWholeArgv() {
    RunSettings settings;
    settings.perl = m_wrapper;
    settings.arguments = QStringLiteral("a 'b c' 数据");
    settings.includeFolders = {QStringLiteral("lib")};
    const auto built = runner::build_run_command(settings, proj("args.pl"), proj("args.pl"));
    QVERIFY(built.command);
    QCOMPARE(built.command->program, m_wrapper);
    const Ran ran = run(*built.command);
    QCOMPARE(ran.output, bytes("a\0b c\0数据\0"));
    QFile log(m_dir.filePath(QStringLiteral("bin/argv.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log has each argument but not the program itself. The relative "lib" arrives as an
    // absolute path joined to -I, and "--" separates perl's options from the script. The closing
    // "" is what split() returns after the last NUL.
    QCOMPARE(QString::fromUtf8(log.readAll()).split(u'\0'),
             (QStringList{QStringLiteral("-I") + proj("lib"), "--", "args.pl", "a", "b c",
                          QStringLiteral("数据"), ""}));
}

// With no saved path there is no script folder to run in, so the home folder serves. The copy lies
// elsewhere, so argv must carry its absolute path and not the bare name used for saved scripts.
void RunCommandTest::unsavedCopyRunsInTheHomeFolder() {
    const QString copy = m_dir.filePath(QStringLiteral("private/_tmp.pl"));
    writeFile(copy, "use Cwd;\nprint getcwd();\n");
    const auto built = runner::build_run_command(RunSettings(), QString(), copy);
    QVERIFY(built.command);
    QCOMPARE(built.command->script, QFileInfo(copy).absoluteFilePath());
    QCOMPARE(built.command->argv, (QStringList{"--", QFileInfo(copy).absoluteFilePath()}));
    // getcwd() reports the home folder with its links resolved, so the expected path has to be
    // canonical as well.
    QCOMPARE(QString::fromUtf8(run(*built.command).output),
             QFileInfo(QDir::homePath()).canonicalFilePath());
}

// Each row spoils one setting and leaves the others valid, so the field and message can come from
// that setting alone. An empty folder means the script's own.
void RunCommandTest::badInputIsRefused_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("perl");
    QTest::addColumn<QStringList>("includes");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("script");
    QTest::addColumn<RunField>("field");
    QTest::addColumn<QString>("message");

    const QString ok = QStringLiteral("args.pl");
    const QStringList none;
    // Positions count characters from 1: in a "b the quote comes after "a" and a space, so it is
    // the third.
    QTest::newRow("unbalanced quote") << "a \"b"
                                      << ""
                                      << "perl" << none << none << ok << RunField::Arguments
                                      << QStringLiteral("参数中第 3 个字符处的引号没有配对");
    QTest::newRow("working folder missing")
        << "" << proj("不存在") << "perl" << none << none << ok << RunField::WorkingFolder
        << QStringLiteral("工作文件夹“%1”不存在").arg(proj("不存在"));
    QTest::newRow("working folder is a file")
        << "" << proj("read.pl") << "perl" << none << none << ok << RunField::WorkingFolder
        << QStringLiteral("工作文件夹“%1”不是文件夹").arg(proj("read.pl"));
    QTest::newRow("perl not executable")
        << ""
        << "" << proj("data/input.txt") << none << none << ok << RunField::Perl
        << QStringLiteral("Perl 程序“%1”不可执行（没有执行权限）").arg(proj("data/input.txt"));
    QTest::newRow("perl is a folder")
        << ""
        << "" << proj("lib") << none << none << ok << RunField::Perl
        << QStringLiteral("Perl 程序“%1”是文件夹，不是程序").arg(proj("lib"));
    QTest::newRow("perl missing") << ""
                                  << "" << proj("bin/perl") << none << none << ok << RunField::Perl
                                  << QStringLiteral("Perl 程序“%1”不存在").arg(proj("bin/perl"));
    // A bare name is searched for in PATH and gets its own message; the row above gives a path,
    // which is reported as a missing file.
    QTest::newRow("perl not in PATH")
        << ""
        << ""
        << "no-such-perl-anywhere" << none << none << ok << RunField::Perl
        << QStringLiteral("在 PATH 中找不到 Perl 程序“no-such-perl-anywhere”");
    // The setting is just "nolib", but the message shows the absolute path that was tried, built
    // from the working folder.
    QTest::newRow("include folder missing")
        << ""
        << ""
        << "perl" << QStringList{QStringLiteral("nolib")} << none << ok << RunField::IncludeFolders
        << QStringLiteral("包含文件夹“%1”不存在").arg(proj("nolib"));
    QTest::newRow("environment line without =")
        << ""
        << ""
        << "perl" << none << QStringList{"OK=1", "", " BROKEN "} << ok << RunField::Environment
        << QStringLiteral("第 3 行环境变量“BROKEN”缺少“=”，应写作 NAME=VALUE");
    QTest::newRow("environment line without a name")
        << ""
        << ""
        << "perl" << none << QStringList{"=x"} << ok << RunField::Environment
        << QStringLiteral("第 1 行环境变量没有名字：“=x”");
    QTest::newRow("script deleted between save and run")
        << ""
        << ""
        << "perl" << none << none << "gone.pl" << RunField::Script
        << QStringLiteral("脚本文件“%1”不存在（可能已被删除或移走），没有运行")
               .arg(proj("gone.pl"));
}

void RunCommandTest::badInputIsRefused() {
    QFETCH(QString, arguments);
    QFETCH(QString, folder);
    QFETCH(QString, perl);
    QFETCH(QStringList, includes);
    QFETCH(QStringList, environment);
    QFETCH(QString, script);
    QFETCH(RunField, field);
    QFETCH(QString, message);
    RunSettings settings;
    settings.arguments = arguments;
    settings.workingFolder = folder;
    settings.perl = perl;
    settings.includeFolders = includes;
    settings.environment = environment;
    const auto built = runner::build_run_command(settings, proj(script), proj(script));
    // A result carries either a command or a problem: a refusal leaves no command that a caller
    // could start by mistake.
    QVERIFY(!built.command);
    QVERIFY(built.problem);
    QCOMPARE(built.problem->field, field);
    QCOMPARE(built.problem->message, message);
}

void RunCommandTest::headerLineSaysWhatRuns() {
    RunSettings settings;
    settings.arguments = QStringLiteral("'a b' 中文");
    const auto built = runner::build_run_command(settings, proj("args.pl"), proj("args.pl"));
    QVERIFY(built.command);
    const QString perl = built.command->program;
    // The argument with a space is quoted again, so the line can be read back as typed, while 中文
    // needs no quotes. The program is taken from the command, so the test does not depend on how
    // "perl" was resolved.
    QCOMPARE(built.command->describe(),
             QStringLiteral("%1 -- args.pl 'a b' 中文（工作文件夹：%2）").arg(perl, m_proj));
}

void RunCommandTest::checkUsesTheRunsSetUpAndNamesTheFile_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("includes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    // Perl executes "use" while compiling, so even under -c the modules must be found; a check
    // without the run's folders would report them missing.
    QTest::newRow("FindBin and a module under lib/")
        << "findbin.pl" << QStringList() << 0 << QStringLiteral("findbin.pl syntax OK");
    QTest::newRow("module found through an include folder")
        << "inc.pl" << QStringList{QStringLiteral("extra")} << 0
        << QStringLiteral("inc.pl syntax OK");
    // 255 is perl's exit code when compiling fails. The message must name bad.pl without its
    // folder, as the run would.
    QTest::newRow("a real syntax error names the file")
        << "bad.pl" << QStringList() << 255 << QStringLiteral("syntax error at bad.pl line 2");
}

void RunCommandTest::checkUsesTheRunsSetUpAndNamesTheFile() {
    QFETCH(QString, script);
    QFETCH(QStringList, includes);
    QFETCH(int, code);
    QFETCH(QString, expected);
    RunSettings settings;
    settings.includeFolders = includes;
    settings.arguments = QStringLiteral("'never used"); // the run would refuse it, the check not
    const auto built = runner::build_check_command(settings, proj(script), proj(script));
    QVERIFY(built.command);
    // Compares the last four entries, since any -I options come before them. The script being last
    // also shows that the run's arguments are left out.
    QCOMPARE(built.command->argv.mid(built.command->argv.size() - 4),
             (QStringList{"-c", "-w", "--", script}));
    const Ran ran = run(*built.command);
    QVERIFY2(QString::fromUtf8(ran.output).contains(expected), ran.output.constData());
    QCOMPARE(ran.code, code);
}

void RunCommandTest::probeAsksTheVersion_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("perl from PATH") << QStringLiteral("perl");
    QTest::newRow("a wrapper that runs perl") << m_wrapper;
}

void RunCommandTest::probeAsksTheVersion() {
    QFETCH(QString, program);
    PerlProbe probe;
    QSignalSpy spy(&probe, &PerlProbe::finished);
    probe.start(program);
    QVERIFY(probe.isRunning());
    QCOMPARE(spy.count(), 0); // never from inside start()
    // The answer arrives through the event loop, which QTRY_COMPARE keeps turning while it waits;
    // a plain QCOMPARE would still see 0.
    QTRY_COMPARE(spy.count(), 1);
    const auto result = spy.first().first().value<PerlVersion>();
    QCOMPARE(result.version, m_version);
    QVERIFY(result.error.isEmpty());
    QVERIFY(!probe.isRunning());
}

void RunCommandTest::probeRefusesWhatIsNotPerl_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("message");
    const QString hello = m_dir.filePath(QStringLiteral("bin/hello"));
    const QString silent = m_dir.filePath(QStringLiteral("bin/silent"));
    const QString waits = m_dir.filePath(QStringLiteral("bin/waits"));
    const QString plain = m_dir.filePath(QStringLiteral("bin/plain"));
    QTest::newRow("answers something else")
        << hello << QStringLiteral("“%1”不是 Perl 程序：问它版本号时回答“hello”").arg(hello);
    QTest::newRow("answers nothing and fails")
        << silent << QStringLiteral("“%1”不是 Perl 程序：问它版本号时没有回答").arg(silent);
    QTest::newRow("never ends")
        << waits << QStringLiteral("“%1”不是 Perl 程序：问它版本号时迟迟没有回答").arg(waits);
    QTest::newRow("not executable")
        << plain << QStringLiteral("Perl 程序“%1”不可执行（没有执行权限）").arg(plain);
}

void RunCommandTest::probeRefusesWhatIsNotPerl() {
    QFETCH(QString, program);
    QFETCH(QString, message);
    PerlProbe probe;
    // "bin/waits" sleeps for 60 s, while QTRY_COMPARE gives up after 5 s by default, so the
    // probe's limit must be well below that for its message to arrive in time.
    probe.set_timeout(300);
    QSignalSpy spy(&probe, &PerlProbe::finished);
    probe.start(program);
    // Holds for "bin/plain" too: a program refused for its permissions is still reported through
    // the signal later, so callers can connect and update their state without being re-entered.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    const auto result = spy.first().first().value<PerlVersion>();
    QVERIFY(!result.ok());
    QCOMPARE(result.program, program);
    QCOMPARE(result.error, message);
}

// Three starts in a row cover both kinds of dropped probe: a process still running and a refusal
// still waiting to be delivered. One signal must come, and it must carry the real perl's version.
void RunCommandTest::onlyTheLatestProbeReports() {
    PerlProbe probe;
    QSignalSpy spy(&probe, &PerlProbe::finished);
    probe.start(m_dir.filePath(QStringLiteral("bin/waits")));
    probe.start(QStringLiteral("no-such-perl-anywhere")); // refused, but only once back in the loop
    probe.start(QStringLiteral("perl"));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().value<PerlVersion>().version, m_version);
    // The dropped probe was killed and disconnected: whatever of it is still queued says nothing.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QVERIFY(!probe.isRunning());
}

void RunCommandTest::versionParsed_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("version");
    QTest::newRow("print $^V") << QByteArray("v5.36.0") << QStringLiteral("v5.36.0");
    QTest::newRow("perl -v") << QByteArray("\nThis is perl 5, version 36, subversion 0 (v5.36.0) "
                                           "built for x86_64-linux-gnu-thread-multi\n\nCopyright")
                             << QStringLiteral("v5.36.0");
    // Finding a version somewhere in the text is not enough: the output must look like perl's own
    // answer, or any program that prints a version number would pass for perl.
    QTest::newRow("something else") << QByteArray("hello v5.36.0") << QString();
    QTest::newRow("nothing") << QByteArray() << QString();
}

void RunCommandTest::versionParsed() {
    QFETCH(QByteArray, output);
    QFETCH(QString, version);
    QCOMPARE(runner::parse_perl_version(output), version);
}

// The guiless main creates a QCoreApplication, which gives the probe its event loop without
// needing a display.
QTEST_GUILESS_MAIN(RunCommandTest)
#include "tst_runcommand.moc"
