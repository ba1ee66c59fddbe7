// The check with the real perl, and a table of small scripts: each one, checked (or run, for
// run-time errors), produces its message on the expected line, explained by the expected entry.

#include "diagnostics/syntaxcheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <signal.h>

using diagnostics::CheckResult;
using diagnostics::ItemKind;
using diagnostics::PerlMessage;
using diagnostics::SyntaxCheck;

namespace {

CheckResult runCheck(SyntaxCheck &check, const QByteArray &script,
                     text::Encoding encoding = text::Encoding::Utf8,
                     const QString &directory = QString()) {
    QSignalSpy finished(&check, &SyntaxCheck::finished);
    if (!check.start(script, encoding, directory) || !finished.wait(30000))
        return {};
    return finished.at(0).at(0).value<CheckResult>();
}

// Runs the script as the run command does (perl _tmp.pl in its directory) and reads its output.
QList<PerlMessage> runScript(const QByteArray &script) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("_tmp.pl")));
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return {};
    file.close();
    QProcess perl;
    perl.setWorkingDirectory(dir.path());
    perl.setProcessChannelMode(QProcess::MergedChannels);
    perl.setStandardInputFile(QProcess::nullDevice());
    perl.start(QStringLiteral("perl"), {QStringLiteral("_tmp.pl")});
    if (!perl.waitForFinished(30000))
        return {};
    return diagnostics::parse_messages(QString::fromUtf8(perl.readAll()), QStringLiteral("_tmp.pl"),
                                       perl.exitCode() != 0);
}

// Running or sleeping; a zombie waiting to be reaped counts as ended.
bool processAlive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

} // namespace

class TestSyntaxCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scriptShowsItsEntry_data();
    void scriptShowsItsEntry();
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

void TestSyntaxCheck::initTestCase() {
    qRegisterMetaType<CheckResult>();
}

void TestSyntaxCheck::scriptShowsItsEntry_data() {
    QTest::addColumn<bool>("run"); // false: checked with perl -c; true: run as _tmp.pl
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("entryTemplate");

    auto check = [](const char *name, const char *script, int line, const char *templ) {
        QTest::newRow(name) << false << QByteArray(script) << line << QString::fromUtf8(templ);
    };
    auto run = [](const char *name, const char *script, int line, const char *templ) {
        QTest::newRow(name) << true << QByteArray(script) << line << QString::fromUtf8(templ);
    };

    check(
        "undeclared variable", "use strict;\nmy $x = 1;\nprint $y;\n", 3,
        R"(Global symbol "%s" requires explicit package name (did you forget to declare "my %s"?))");
    check("missing semicolon", "my $x = 1\nprint $x;\n", 2, "syntax error");
    check("missing right curly", "sub f {\n  print 1;\n", 2,
          "Missing right curly or square bracket");
    check("extra right curly", "print 1;\n}\n", 2, "Unmatched right %s bracket");
    check("module not installed", "use strict;\nuse No::Such::ModuleX;\n", 2, "Can't locate %s");
    check("use that failed", "\nuse No::Such::ModuleY;\n", 2, "BEGIN failed--compilation aborted");
    check("bareword under strict", "use strict;\nmy $x = foo;\n", 2,
          R"(Bareword "%s" not allowed while "strict subs" in use)");
    check("unterminated string", "my $x = 1;\nprint \"abc;\n", 2,
          "Can't find string terminator %s anywhere before EOF");
    check("unterminated pattern", "my $x = 'a';\n$x =~ /abc;\n", 2,
          "Search pattern not terminated");
    check("unterminated substitution", "$_ = 1;\ns/abc;\n", 2,
          "Substitution pattern not terminated");
    check("unterminated replacement", "$_ = 1;\ns/a/b;\n", 2,
          "Substitution replacement not terminated");
    check("assignment to a constant", "my $x;\n1 = $x;\n", 2, "Can't modify %s in %s");
    check("prototype wants an array", "sub f(\\@) { }\nf(1);\n", 2,
          "Type of arg %d to %s must be %s (not %s)");
    check("too few arguments", "my $x = substr('a');\n", 1, "Not enough arguments for %s");
    check("too many arguments", "my $x = lc('a', 'b');\n", 1, "Too many arguments for %s");
    check("comma after filehandle", "print STDOUT, \"x\";\n", 1, "No comma allowed after %s");
    check("push on a reference", "my $r = [];\npush $r, 1;\n", 2,
          "Experimental %s on scalar is now forbidden");
    check("my on a global", "my $_;\n", 1, "Can't use global %s in %s");
    check("my with a package name", "my $Foo::x;\n", 1,
          R"("my" variable %s can't be in a package)");
    check("my on an element", "my %h;\nmy ($x, $h{a});\n", 2, R"(Can't declare %s in "%s")");
    check("loop variable without $", "foreach my x (1) { }\n", 1, "Missing $ on loop variable");
    check("full-width semicolon", "my $x = 1；\n", 1,
          "Unrecognized character %s; marked by <-- HERE after %s near column %d");
    check("quantifier first in a pattern", "my $x = 'a';\n$x =~ /*a/;\n", 2,
          "Quantifier follows nothing in regex; marked by <-- HERE in m/%s/");
    check("unmatched parenthesis in a pattern", "'a' =~ /(a/;\n", 1,
          "Unmatched ( in regex; marked by <-- HERE in m/%s/");
    check("elseif", "if (1) {\n} elseif (2) {\n}\n", 2, "elseif should be elsif");
    check("assignment in a condition", "my $x;\nif ($x = 1) { }\n", 2,
          "Found = in conditional, should be ==");
    check("array slice of one element", "my @a = (1);\nmy $y = @a[0];\n", 2,
          "Scalar value @%s[%s] better written as $%s[%s]");
    check("hash slice of one element", "my %h;\nmy $y = @h{a};\n", 2,
          "Scalar value @%s{%s} better written as $%s{%s}");
    check("comparison as a statement", "my $x = 1;\n$x == 2;\n", 2,
          "Useless use of %s in void context");
    check("global used once", "\n$foo = 1;\n", 2, R"(Name "%s::%s" used only once: possible typo)");
    check("unquoted word", "my $x = foo;\n", 1,
          R"(Unquoted string "%s" may clash with future reserved word)");
    check("commas in qw", "my @a = qw(a, b);\n", 1,
          "Possible attempt to separate words with commas");
    check("comment in qw", "my @a = qw(a #b\nc);\n", 2,
          "Possible attempt to put comments in qw() list");
    check("mail address in a string", "my $m = \"a@example.com\";\n", 1,
          "Possible unintended interpolation of %s in string");
    check("my list without parentheses", "my $p, $q;\n", 1,
          R"(Parentheses missing around "%s" list)");
    check("underscore at the end of a number", "my $x = 10_;\n", 1, "Misplaced _ in number");
    check("octal with a nine", "my $x = 09;\n", 1, "Illegal octal digit '%c'");
    check("sub defined twice", "sub f { 1 }\nsub f { 2 }\n", 2, "Subroutine %s redefined");
    check("our twice", "our $x;\nour $x;\n", 2, R"("our" variable %s redeclared)");
    check("my twice", "my $x;\nmy $x;\n", 2,
          R"("%s" variable %s masks earlier declaration in same %s)");
    check("code after exec", "exec 'true';\nprint 1;\n", 2, "Statement unlikely to be reached");
    check("word where an operator belongs", "my $x = 1;\nmy $y = $x foo;\n", 2,
          "%s found where operator expected");
    check("comma subscript", "my @a;\nmy $v = $a[1,2];\n", 2,
          "Multidimensional syntax %s not supported");
    check("length of an array", "my @a;\nmy $n = length(@a);\n", 2,
          R"x(length() used on %s (did you mean "scalar(%s)"?))x");
    check("signature without the feature", "sub f($x, $y) { }\n", 1,
          "Illegal character in prototype for %s : %s");
    check("use utf8 in a GBK script", "use utf8;\nmy $x = \"\xd6\xd0\";\n", 2,
          "Malformed UTF-8 character%s");
    check("my $a in a sort", "my $a;\nmy @s = sort { $a <=> $b } (2, 1);\n", 2,
          R"("my %s" used in sort comparison)");

    run("division by zero", "my $x = 0;\nprint 1 / $x;\n", 2, "Illegal division by zero");
    run("modulus zero", "my $x = 0;\nprint 1 % $x;\n", 2, "Illegal modulus zero");
    run("method on undef", "my $o;\n$o->foo;\n", 2,
        R"(Can't call method "%s" on an undefined value)");
    run("method on a plain hash", "my $o = {};\n$o->foo;\n", 2,
        R"(Can't call method "%s" on unblessed reference)");
    run("class never loaded", "\nFoo::Bar->new;\n", 2,
        R"(Can't locate object method "%s" via package "%s" (perhaps you forgot to load "%s"?))");
    run("hash used as array", "my $r = {};\nmy @a = @$r;\n", 2, "Not an ARRAY reference");
    run("array used as hash", "my $r = [];\nmy %h = %$r;\n", 2, "Not a HASH reference");
    run("array called as code", "my $r = [];\n$r->();\n", 2, "Not a CODE reference");
    run("undef as a reference", "use strict;\nmy $r;\nmy @a = @$r;\n", 3,
        "Can't use an undefined value as %s reference");
    run("string as a reference", "use strict;\nmy $r = 'abc';\nmy $v = $r->{x};\n", 3,
        R"(Can't use string ("%s") as %s ref while "strict refs" in use)");
    run("missing sub", "\nnosuch();\n", 2, "Undefined subroutine &%s called");
    run("constant changed in a loop", "for my $x (1) {\n  $x++;\n}\n", 2,
        "Modification of a read-only value attempted");
    run("die without words", "\ndie;\n", 2, "Died");
    run("last in a sub", "sub f { last }\nf();\n", 1, R"(Can't "last" outside a loop block)");
    run("undef in a string", "use warnings;\nmy $x;\nprint \"$x\\n\";\n", 3,
        "Use of uninitialized value%s");
    run("word in a sum", "use warnings;\nmy $w = 'abc';\nmy $n = $w + 1;\n", 3,
        R"(Argument "%s" isn't numeric%s)");
    run("odd hash list", "use warnings;\nmy %h = (1);\n", 2,
        "Odd number of elements in hash assignment");
    run("braces for a hash", "use warnings;\nmy %h = {};\n", 2,
        "Reference found where even-sized list expected");
    run("reading a file that did not open",
        "use warnings;\nopen(my $fh, '<', '/nonexistent/x');\nmy $l = <$fh>;\n", 3,
        "readline() on closed filehandle %s");
    run("printing to a closed handle",
        "use warnings;\nopen(my $fh, '>', '/dev/null');\nclose $fh;\nprint $fh 1;\n", 4,
        "print() on closed filehandle %s");
    run("Chinese printed without a layer", "use warnings;\nprint \"\\x{4e2d}\\n\";\n", 2,
        "Wide character in %s");
    run("deep recursion",
        "use warnings;\nsub f { my $n = shift; return $n ? f($n - 1) : 0 }\nf(200);\n", 2,
        R"(Deep recursion on subroutine "%s")");
    run("substr past the end", "use warnings;\nmy $s = substr('abc', 10, 1);\n", 2,
        "substr outside of string");
    run("printf short of arguments", "use warnings;\nprintf(\"%s %s\\n\", 1);\n", 2,
        "Missing argument in %s");
    run("sprintf with a spare argument", "use warnings;\nmy $s = sprintf('%s', 1, 2);\n", 2,
        "Redundant argument in %s");
    run("file name ending in newline", "use warnings;\nmy $f = \"a\\n\";\nprint -e $f;\n", 3,
        "Unsuccessful %s on filename containing newline");
    run("last leaving a sub", "use warnings;\nfor (1) { f() }\nsub f { last }\n", 3,
        "Exiting subroutine via %s");
}

void TestSyntaxCheck::scriptShowsItsEntry() {
    QFETCH(bool, run);
    QFETCH(QByteArray, script);
    QFETCH(int, line);
    QFETCH(QString, entryTemplate);

    QList<PerlMessage> messages;
    if (run) {
        messages = runScript(script);
    } else {
        SyntaxCheck check;
        messages = runCheck(check, script).messages;
    }
    QStringList seen;
    for (const PerlMessage &m : std::as_const(messages)) {
        seen << m.text;
        if (m.namesScript && m.line == line && m.entry &&
            m.entry->messageTemplate == entryTemplate) {
            QCOMPARE(m.kind, m.entry->severity() == diagnostics::Severity::Error
                                 ? ItemKind::Error
                                 : ItemKind::Warning);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no message on line %1 explained by \"%2\"; perl wrote:\n%3")
                         .arg(line)
                         .arg(entryTemplate, seen.join(u'\n'))));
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
    const CheckResult r = runCheck(check, "use strict;\nmy $x;\nmy $x;\nprint $u;\nprint $w;\n");
    QCOMPARE(r.errors, 2);
    QCOMPARE(r.warnings, 1);
    QCOMPARE(r.status_text(), QStringLiteral("2 个错误，1 个警告"));
}

void TestSyntaxCheck::noWarningsInTheScriptWins() {
    SyntaxCheck check;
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
    const CheckResult r =
        runCheck(check, "use lib 'lib';\nuse Local::Helper;\n", text::Encoding::Utf8, dir.path());
    QCOMPARE(r.status_text(), QStringLiteral("语法正确"));
}

void TestSyntaxCheck::timeOutStopsTheCheck() {
    SyntaxCheck check;
    check.set_timeout(300);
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
    QTRY_VERIFY(QFile(pidFile).size() > 0);
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t child = f.readAll().toInt();
    QVERIFY(child > 0);
    check.stop();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).value<CheckResult>().outcome, CheckResult::Outcome::Stopped);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(child), 5000);
}

void TestSyntaxCheck::scriptThatStopsReadingEarly_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("status");
    // perl stops reading there; the 8 MB after it must neither block nor lose the result.
    QTest::newRow("__END__") << QByteArray("print 1;\n__END__\n") << QStringLiteral("语法正确");
    QTest::newRow("fatal error on line 1")
        << QByteArray("use strict; $x = 1;\n") << QStringLiteral("1 个错误，0 个警告");
    QTest::newRow("BEGIN that exits") << QByteArray("BEGIN { exit 3 }\n")
                                      << QStringLiteral("语法检查失败（perl 退出码 3），0 个警告");
}

void TestSyntaxCheck::scriptThatStopsReadingEarly() {
    QFETCH(QByteArray, head);
    QFETCH(QString, status);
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
    QVERIFY(r.output.size() < 33 * 1024 * 1024);
    // 8 MB of the print, and perl's own lines after it, are counted, not kept.
    const qsizetype note = r.output.lastIndexOf(QStringLiteral("（输出超过 32 MB，其余 "));
    QVERIFY2(note > 0, qPrintable(r.output.right(80)));
    QVERIFY(r.output.endsWith(QStringLiteral("字节未显示）\n")));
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
