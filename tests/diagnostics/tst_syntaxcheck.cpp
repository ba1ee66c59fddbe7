// The check with the real perl: counts, encodings, its directory, time-out, stopping, scripts
// perl stops reading early, floods of output, and a missing perl. (The table of scripts and
// their entries goes through the main window: tests/diagnostics/tst_checkwindow.cpp.)

#include "diagnostics/syntaxcheck.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <signal.h>

using diagnostics::CheckResult;
using diagnostics::ItemKind;
using diagnostics::SyntaxCheck;

namespace {

// Real perl processes are run through SyntaxCheck, and the CheckResult that arrives with its
// finished signal is compared with the expected outcome, counts and status text. This helper
// starts a check and runs the event loop until the signal comes; it returns a default result if
// the start is refused or 30 seconds pass. The test that stops a check midway drives the signal
// itself and uses /proc to see whether perl's child is gone, which ties it to Linux. Each test
// builds its own SyntaxCheck, so none depends on another.
CheckResult runCheck(SyntaxCheck &check, const QByteArray &script,
                     text::Encoding encoding = text::Encoding::Utf8,
                     const QString &directory = QString()) {
    // wait() counts only signals that arrive after it is called, so finished has to come from the
    // event loop, not from within start().
    QSignalSpy finished(&check, &SyntaxCheck::finished);
    if (!check.start(script, encoding, directory) || !finished.wait(30000))
        return {};
    return finished.at(0).at(0).value<CheckResult>();
}

// Running or sleeping; a zombie waiting to be reaped counts as ended.
bool processAlive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program name stands in brackets and may itself hold blanks or brackets, so the last one
    // is searched for. In "12 (perl) S" the state letter is two characters after it.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

} // namespace

class TestSyntaxCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanScript();
    void countsErrorsAndWarnings();
    void noWarningsInTheScriptWins();
    void gbkScriptIsFedAsGbk();
    void runsInTheDocumentsDirectory();
    void timeOutStopsTheCheck();
    void stopEndsTheWholeGroup();
    void scriptThatStopsReadingEarly_data();
    void scriptThatStopsReadingEarly();
    void floodOfOutputIsCapped();
    void missingPerlIsReported();
};

// Qt Test runs this slot before the others, so the result type is registered before a signal spy
// has to record it.
void TestSyntaxCheck::initTestCase() {
    qRegisterMetaType<CheckResult>();
}

void TestSyntaxCheck::cleanScript() {
    SyntaxCheck check;
    const CheckResult r = runCheck(check, "use strict;\nuse warnings;\nmy $x = 1;\nprint $x;\n");
    QCOMPARE(r.outcome, CheckResult::Outcome::Finished);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.errors + r.warnings, 0);
    QCOMPARE(r.status_text(), QStringLiteral("语法正确"));
    QCOMPARE(r.messages.size(), 1); // "- syntax OK"
    QCOMPARE(r.messages.at(0).kind, ItemKind::Summary);
}

void TestSyntaxCheck::countsErrorsAndWarnings() {
    SyntaxCheck check;
    // The second "my $x" gives the warning, although the script never asks for warnings, so the
    // check must turn them on itself. Under strict, $u and $w are one error each.
    const CheckResult r = runCheck(check, "use strict;\nmy $x;\nmy $x;\nprint $u;\nprint $w;\n");
    QCOMPARE(r.errors, 2);
    QCOMPARE(r.warnings, 1);
    QCOMPARE(r.status_text(), QStringLiteral("2 个错误，1 个警告"));
}

void TestSyntaxCheck::noWarningsInTheScriptWins() {
    SyntaxCheck check;
    // @a[0] would normally draw a warning about a one-element slice; the script's own "no
    // warnings" has to override what the check switches on.
    const CheckResult r = runCheck(check, "no warnings;\nmy @a = (1);\nmy $v = @a[0];\n");
    QCOMPARE(r.status_text(), QStringLiteral("语法正确"));
}

void TestSyntaxCheck::gbkScriptIsFedAsGbk() {
    // The GBK bytes of "中" reach perl as written and come back readable in perl's quotation.
    const QByteArray script = "my $s = 1;\n$s = \"\xd6\xd0\" \"\xd6\xd0\";\n";
    SyntaxCheck check;
    const CheckResult r = runCheck(check, script, text::Encoding::Gbk);
    QVERIFY(r.errors > 0);
    QCOMPARE(r.messages.at(0).near, QStringLiteral("\"中\" \"中\""));
}

void TestSyntaxCheck::runsInTheDocumentsDirectory() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("lib/Local"));
    QFile module(dir.filePath(QStringLiteral("lib/Local/Helper.pm")));
    QVERIFY(module.open(QIODevice::WriteOnly));
    module.write("package Local::Helper;\nsub f { 1 }\n1;\n");
    module.close();
    SyntaxCheck check;
    // 'lib' is a relative path, so the module is found only if perl runs in the directory passed
    // here.
    const CheckResult r =
        runCheck(check, "use lib 'lib';\nuse Local::Helper;\n", text::Encoding::Utf8, dir.path());
    QCOMPARE(r.status_text(), QStringLiteral("语法正确"));
}

void TestSyntaxCheck::timeOutStopsTheCheck() {
    SyntaxCheck check;
    check.set_timeout(300);
    // BEGIN blocks run even when perl only checks syntax, so the sleep outlasts the 300 ms limit.
    const CheckResult r = runCheck(check, "BEGIN { print \"started\\n\"; sleep 60 }\n");
    QCOMPARE(r.outcome, CheckResult::Outcome::TimedOut);
    QCOMPARE(r.status_text(), QStringLiteral("语法检查超时，已停止"));
    QVERIFY(!check.is_running());
}

void TestSyntaxCheck::stopEndsTheWholeGroup() {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    // The child ignores SIGTERM, so only the SIGKILL that follows ends it.
    const QByteArray script = "BEGIN { my $pid = fork(); if (!$pid) { $SIG{TERM} = 'IGNORE'; "
                              "sleep 60; exit } open my $f, '>', '" +
                              pidFile.toUtf8() + "'; print $f $pid; close $f; sleep 60 }\n";
    SyntaxCheck check;
    QSignalSpy finished(&check, &SyntaxCheck::finished);
    QVERIFY(check.start(script, text::Encoding::Utf8, dir.path()));
    // Perl's parent process writes the file after the fork, so a non-empty file shows that the
    // child exists and its number can be read.
    QTRY_VERIFY(QFile(pidFile).size() > 0);
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t child = f.readAll().toInt();
    QVERIFY(child > 0);
    check.stop();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).value<CheckResult>().outcome, CheckResult::Outcome::Stopped);
    // The child may end slightly later than the check reports, so its state is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(child), 5000);
}

void TestSyntaxCheck::scriptThatStopsReadingEarly_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("status");
    // perl stops reading there; the 8 MB after it must neither block nor lose the result.
    QTest::newRow("__END__") << QByteArray("print 1;\n__END__\n") << QStringLiteral("语法正确");
    QTest::newRow("fatal error on line 1")
        << QByteArray("use strict; $x = 1;\n") << QStringLiteral("1 个错误，0 个警告");
    // Perl ends with code 3 and prints no message, so the status has to rely on the exit code
    // instead of a count of errors.
    QTest::newRow("BEGIN that exits") << QByteArray("BEGIN { exit 3 }\n")
                                      << QStringLiteral("语法检查失败（perl 退出码 3），0 个警告");
}

void TestSyntaxCheck::scriptThatStopsReadingEarly() {
    QFETCH(QByteArray, head);
    QFETCH(QString, status);
    // This is far more than a pipe holds, so the rest is still being written when perl stops
    // reading.
    const QByteArray script = head + QByteArray(8 * 1024 * 1024, '#');
    SyntaxCheck check;
    const CheckResult r = runCheck(check, script);
    QCOMPARE(r.outcome, CheckResult::Outcome::Finished);
    QCOMPARE(r.status_text(), status);
}

void TestSyntaxCheck::floodOfOutputIsCapped() {
    SyntaxCheck check;
    const CheckResult r = runCheck(check, "BEGIN { print 'x' x (40 * 1024 * 1024) }\nprint $u;\n");
    QCOMPARE(r.outcome, CheckResult::Outcome::Finished);
    // The output is all ASCII apart from the note, so characters equal bytes; the extra megabyte
    // over the 32 MB limit leaves room for the note.
    QVERIFY(r.output.size() < 33 * 1024 * 1024);
    // 8 MB of the print, and perl's own lines after it, are counted, not kept.
    const qsizetype note = r.output.lastIndexOf(QStringLiteral("（输出超过 32 MB，其余 "));
    QVERIFY2(note > 0, qPrintable(r.output.right(80)));
    QVERIFY(r.output.endsWith(QStringLiteral("字节未显示）\n")));
    // The searched text is 15 characters long, so this starts at the number and reads up to the
    // next blank. 40 MB printed less 32 MB kept leaves at least 8 MB. If the wording changes, the
    // 15 must follow.
    QVERIFY(r.output.mid(note + 15).section(u' ', 0, 0).toLongLong() >= 8 * 1024 * 1024);
}

void TestSyntaxCheck::missingPerlIsReported() {
    SyntaxCheck check;
    check.set_perl(QStringLiteral("/nonexistent/perl"));
    const CheckResult r = runCheck(check, "print 1;\n");
    QCOMPARE(r.outcome, CheckResult::Outcome::FailedToStart);
    QVERIFY(r.status_text().startsWith(QStringLiteral("无法启动 perl")));
}

QTEST_GUILESS_MAIN(TestSyntaxCheck)
#include "tst_syntaxcheck.moc"
