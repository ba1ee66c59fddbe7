// The debugger's protocol against real perl, without a window: breakpoints (also in code perl
// runs while compiling), stepping, variables, evaluation, die, the script's own input, forks, and
// what the script sees of the debugger.

#include "debugrun.h"
#include "runner/scriptprocess.h"
#include "text/encoding.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using debugger::Breakpoint;
using debugger::BreakpointState;
using debugger::BreakpointStatus;
using debugger::Children;
using debugger::DebugSession;
using debugger::EvalResult;
using debugger::StopEvent;
using debugger::Variables;
using debugger::VarNode;
using namespace debugtest;

namespace {

// Line numbers matter here: 4 computes $square, 5 adds it and 7 prints. The squares of 1 to 10 add
// up to 385, so "total 385" in the output shows that all ten passes ran, whatever the debugger did
// in between.
const QByteArray kLoop = "use strict;\n"
                         "my $total = 0;\n"
                         "for my $i (1 .. 10) {\n"
                         "    my $square = $i * $i;\n"
                         "    $total += $square;\n"
                         "}\n"
                         "print \"total $total\\n\";\n";

} // namespace

// Each test builds its own DebugRun, so a session and a perl process are not carried over from one
// test to the next. The usual order is options, breakpoints, start, then pairs of waitStop and a
// command; a last waitStop that returns false stands for the end of the script.
class DebugSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void breakpointInLoopHitsEachTime();
    void conditionalBreakpointHitsOnce();
    void invalidConditionIsReportedAndNotStoppedOn();
    void breakpointOnBlankLineMovesToNextStatement();
    void compileTimeCodeStops_data();
    void compileTimeCodeStops();
    void stepOverIntoAndOut();
    void nestedValuesExpandLevelByLevel();
    void bigArrayShowsAHundredAtATime();
    void valuesThatWouldRunScriptCodeAreNotRead();
    void chineseStrings_data();
    void chineseStrings();
    void evaluateAndAssign();
    void evaluateErrorIsShown();
    void dieStopsAtTheDyingLine();
    void scriptReadsItsOwnInput();
    void forkedChildRunsUndebugged();
    void scriptSeesTheSameAsWithoutDebugger();
    void disabledBreakpointAndRunToLine();
    void stopEndsAnEvaluationThatLoops();
    void closedChannelLetsTheScriptFinish();
    void missingModuleEndsTheRun();
    void syntaxErrorNeverStops();

private:
    // Shared by the tests and removed with the test object. Several tests write loop.pl again,
    // which replaces the file with the same text.
    QTemporaryDir m_dir;
};

// When a check in here fails, Qt Test runs none of the test functions, so a module that was not
// built shows up as one clear message and not as a timeout in every test.
void DebugSessionTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo::exists(moduleFolder() + "/Devel/TarvolenDB.pm"), "module not built");
}

void DebugSessionTest::breakpointInLoopHitsEachTime() {
    const QString script = writeScript(m_dir, "loop.pl", kLoop);
    DebugRun run;
    // The first argument asks for a stop at entry, as stepOverIntoAndOut uses it. It is false here
    // so that the first stop is the breakpoint. The encoding is the one the script's text is
    // written in.
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 5));
    QVERIFY(run.start(script, m_dir.path()));
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(run.waitStop());
        QCOMPARE(run.session.lastStop().reason, StopEvent::Reason::Breakpoint);
        QCOMPARE(run.line(), 5);
        QCOMPARE(run.variable("$i").value, QString::number(i));
        QCOMPARE(run.variable("$square").value, QString::number(i * i));
        // Cleared while perl still stands at the third stop. Done after the resume, it could come
        // too late for the fourth pass.
        if (i == 3)
            run.session.clearBreakpoint(1);
        run.session.continue_run();
    }
    // With the breakpoint gone the remaining seven passes have to run through without another
    // stop.
    QTRY_VERIFY_WITH_TIMEOUT(run.ended, 20000);
    QVERIFY(!run.session.isStopped());
    QVERIFY(run.output.contains("total 385"));
}

void DebugSessionTest::conditionalBreakpointHitsOnce() {
    const QString script = writeScript(m_dir, "loop.pl", kLoop);
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 4, "$i == 7"));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    QCOMPARE(run.variable("$i").value, QString("7"));
    run.session.continue_run();
    // Waits for the end and at the same time proves that passes 8 to 10 do not stop.
    QVERIFY(!run.waitStop());
    QVERIFY(run.output.contains("total 385"));
}

void DebugSessionTest::invalidConditionIsReportedAndNotStoppedOn() {
    const QString script = writeScript(m_dir, "loop.pl", kLoop);
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    // The expression breaks off after ==, so perl cannot compile it. The script must then run as
    // if there were no breakpoint, and the problem is told through breakpointChanged.
    run.session.setBreakpoint(bp(1, script, 4, "$i == "));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(!run.waitStop());
    QVERIFY(run.output.contains("total 385"));
    // The first status collected has to be the refusal. If no status came, value(0) gives a
    // default one and the message check below fails as well.
    QCOMPARE(run.statuses.value(0).state, BreakpointState::Invalid);
    QVERIFY2(run.statuses.value(0).message.startsWith("断点条件有错"),
             qPrintable(run.statuses.value(0).message));
}

void DebugSessionTest::breakpointOnBlankLineMovesToNextStatement() {
    const QString script = writeScript(m_dir, "blank.pl",
                                       "my $x = 1;\n"
                                       "\n"
                                       "# a comment\n"
                                       "my $text = <<END;\n"
                                       "inside\n"
                                       "END\n"
                                       "print \"$x $text\";\n");
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 2));
    run.session.setBreakpoint(bp(2, script, 5));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    QCOMPARE(run.line(), 4);
    run.session.continue_run();
    QVERIFY(run.waitStop());
    QCOMPARE(run.line(), 7);
    run.session.continue_run();
    QVERIFY(!run.waitStop());
    bool movedTo4 = false, movedTo7 = false;
    // The new line is reported in a status with the breakpoint's own id. The reports are searched,
    // not taken by position, so their number and order do not matter.
    for (const BreakpointStatus &s : run.statuses) {
        movedTo4 |= s.id == 1 && s.state == BreakpointState::Set && s.line == 4;
        movedTo7 |= s.id == 2 && s.state == BreakpointState::Set && s.line == 7;
    }
    QVERIFY(movedTo4 && movedTo7);
}

// Each row names a place that perl runs while it is still compiling something, with the variable
// to read there. Strings are shown in quotes, hence the escaped quotes in the expected values.
void DebugSessionTest::compileTimeCodeStops_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("loopStops"); // 继续 from a breakpoint in the script's loop first
    QTest::addColumn<QString>("frame"); // a frame on the stack, named as perl's debugger does
    QTest::newRow("BEGIN block") << "begin.pl"
                                 << "begin.pl" << 4 << "$early"
                                 << "\"compiled\"" << 0 << "main::BEGIN";
    QTest::newRow("module top level during use") << "steps.pl"
                                                 << "lib/Shapes.pm" << 6 << "$loaded"
                                                 << "\"yes\"" << 0 << "require Shapes.pm";
    // Two stops in the script's loop come first here, so the file is loaded by a session that has
    // already stopped and been resumed, not in a fresh one.
    QTest::newRow("BEGIN block of a module loaded by require")
        << "late.pl"
        << "lib/Late.pm" << 6 << "$early"
        << "\"late begin\"" << 2 << "require Late.pm";
    QTest::newRow("module top level during require") << "late.pl"
                                                     << "lib/Late.pm" << 9 << "$ready"
                                                     << "\"late\"" << 2 << "require Late.pm";
    // With 0 loop stops no breakpoint is set in the loop at all, and the first stop has to be the
    // one in the module.
    QTest::newRow("BEGIN block of a module used by a required one")
        << "late.pl"
        << "lib/Later.pm" << 4 << "$deep"
        << "\"later begin\"" << 0 << "require Later.pm";
    QTest::newRow("BEGIN block of a module used in a string eval")
        << "eval.pl"
        << "lib/Later.pm" << 4 << "$deep"
        << "\"later begin\"" << 0 << "eval 'use Later; 1'";
}

void DebugSessionTest::compileTimeCodeStops() {
    QFETCH(QString, script);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(int, loopStops);
    QFETCH(QString, frame);
    // The breakpoint gets the absolute, resolved path, while the script is started by its bare
    // name in the fixtures folder. The session has to bring both forms together.
    const QString path = QFileInfo(fixtures() + "/" + file).canonicalFilePath();
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    // Set before perl is started, so at this point no perl has loaded the file yet; the breakpoint
    // has to wait for it.
    run.session.setBreakpoint(bp(1, path, line));
    if (loopStops > 0) // the loop body of late.pl
        run.session.setBreakpoint(
            bp(2, QFileInfo(fixtures() + "/" + script).canonicalFilePath(), 4));
    QVERIFY(run.start(script, fixtures()));
    for (int i = 0; i < loopStops; ++i) {
        QVERIFY(run.waitStop());
        // Checked by id, so that a stop in the module that came too early is not counted as a pass
        // of the loop.
        QCOMPARE(run.session.lastStop().breakpoint, 2);
        run.session.continue_run();
    }
    QVERIFY(run.waitStop());
    QCOMPARE(run.session.lastStop().reason, StopEvent::Reason::Breakpoint);
    QCOMPARE(run.file(), path);
    QCOMPARE(run.line(), line);
    QCOMPARE(run.variable(variable).value, value);
    QStringList frames;
    for (const debugger::Frame &f : run.session.lastStop().stack)
        frames << f.sub;
    // The frame may be anywhere on the stack, since code run by use or require has further frames
    // around it. On failure the whole stack is printed.
    QVERIFY2(frames.contains(frame), qPrintable(frames.join(" | ")));
    // The same breakpoint after 继续: nothing else stops, the script completes.
    run.session.continue_run();
    QVERIFY(!run.waitStop());
}

void DebugSessionTest::stepOverIntoAndOut() {
    const QString script = fixtures() + "/steps.pl";
    const QString module = QFileInfo(fixtures() + "/lib/Shapes.pm").canonicalFilePath();
    DebugRun run;
    // Stop at entry is on, so stepping can begin at the script's first running statement without a
    // breakpoint.
    run.session.setOptions(true, true, text::Encoding::Utf8);
    QVERIFY(run.start("steps.pl", fixtures()));
    QVERIFY(run.waitStop());
    QCOMPARE(run.session.lastStop().reason, StopEvent::Reason::Entry);
    QCOMPARE(run.line(), 6);
    run.session.step_over(); // over Shapes->new
    QVERIFY(run.waitStop());
    QCOMPARE(run.line(), 7);
    run.session.step_into(); // into area
    QVERIFY(run.waitStop());
    QCOMPARE(run.file(), module);
    QCOMPARE(run.line(), 15);
    // Frame 0 is the sub and frame 1 its caller, whose line is still 7, the line of the call.
    QCOMPARE(run.session.lastStop().stack.size(), qsizetype(2));
    QCOMPARE(run.session.lastStop().stack[0].sub, QString("Shapes::area"));
    QCOMPARE(run.session.lastStop().stack[1].line, 7);
    // The caller's frame: its lexicals, not the sub's.
    QCOMPARE(run.variable("$shape", 1).className, QString("Shapes"));
    // Asked without a frame number, so this is frame 0: @_ holds just the object the method was
    // called on. The text in brackets means one item.
    QCOMPARE(run.variable("@_").value, QString("(1 项)"));
    run.session.step_over(); // my ($self) = @_
    QVERIFY(run.waitStop());
    QCOMPARE(run.line(), 16);
    QCOMPARE(run.variable("$self").className, QString("Shapes"));
    run.session.step_out();
    QVERIFY(run.waitStop());
    QCOMPARE(run.file(), QFileInfo(script).canonicalFilePath());
    QCOMPARE(run.line(), 8);
    QCOMPARE(run.variable("$area").value, QString("40"));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
    QVERIFY(run.output.contains("area 40"));
}

// A container comes with a count and a handle; its content is fetched by expand(), one level a
// call. The path here is %table, then its key fruits, then the elements of that array.
void DebugSessionTest::nestedValuesExpandLevelByLevel() {
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    const QString script = QFileInfo(fixtures() + "/steps.pl").canonicalFilePath();
    run.session.setBreakpoint(bp(1, script, 10));
    QVERIFY(run.start("steps.pl", fixtures()));
    QVERIFY(run.waitStop());
    const VarNode table = run.variable("%table");
    QCOMPARE(table.value, QString("(2 项)"));
    // A handle of 0 or more can be expanded; -1 marks a value with nothing to open, as the tied
    // hash in valuesThatWouldRunScriptCodeAreNotRead has.
    QVERIFY(table.handle >= 0);
    const Children keys = run.expand(table.handle);
    QCOMPARE(keys.nodes.size(), qsizetype(2));
    // Perl's own hash order can change from run to run, so finding fruits first relies on the
    // session giving the keys in a fixed order.
    QCOMPARE(keys.nodes[0].name, QString("{fruits}"));
    QCOMPARE(keys.nodes[0].value, QString("ARRAY(2 项)"));
    const Children fruits = run.expand(keys.nodes[0].handle);
    QCOMPARE(fruits.nodes.size(), qsizetype(2));
    QCOMPARE(fruits.nodes[1].name, QString("[1]"));
    QCOMPARE(fruits.nodes[1].value, QString("\"pear\""));
    // For an object the class is given apart from the value, and the value still tells what kind
    // of reference was blessed.
    const VarNode shape = run.variable("$shape");
    QCOMPARE(shape.className, QString("Shapes"));
    QVERIFY(shape.value.startsWith("Shapes=HASH("));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
}

// A page has at most 100 nodes, and more counts what follows it. For 250 elements, offset 0 gives
// 100 with 150 to come; offset 200 gives the last 50, values 201 to 250, with 0 to come.
void DebugSessionTest::bigArrayShowsAHundredAtATime() {
    const QString script = writeScript(m_dir, "big.pl",
                                       "my @big = (1 .. 250);\n"
                                       "my %wide = map { $_ => 1 } 1 .. 100000;\n"
                                       "print scalar(@big), \"\\n\";\n");
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 3));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    const VarNode big = run.variable("@big");
    Children first = run.expand(big.handle);
    QCOMPARE(first.nodes.size(), qsizetype(100));
    QCOMPARE(first.more, qint64(150));
    Children last = run.expand(big.handle, 200);
    QCOMPARE(last.nodes.size(), qsizetype(50));
    QCOMPARE(last.nodes.last().value, QString("250"));
    QCOMPARE(last.more, qint64(0));
    const Children wide = run.expand(run.variable("%wide").handle);
    QCOMPARE(wide.nodes.size(), qsizetype(100));
    // The same limit holds for a hash: of 100000 keys, 100 are sent and 99900 announced, so
    // opening a huge hash stays cheap for the channel.
    QCOMPARE(wide.more, qint64(100000 - 100));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
}

// Reading a tied hash calls its methods, and turning an overloaded object into a string calls its
// operator. Both are script code, so merely looking at variables would change what the script
// does. The tie methods here print TOUCHED and the operator dies, which makes such a call visible.
void DebugSessionTest::valuesThatWouldRunScriptCodeAreNotRead() {
    const QString script = writeScript(m_dir, "touchy.pl",
                                       "package Touchy;\n"
                                       "sub TIEHASH { bless {}, shift }\n"
                                       "sub FETCH { print \"TOUCHED\\n\"; 1 }\n"
                                       "sub FIRSTKEY { print \"TOUCHED\\n\"; undef }\n"
                                       "sub SCALAR { print \"TOUCHED\\n\"; 0 }\n"
                                       "package Loud;\n"
                                       "use overload q(\"\") => sub { die \"no string\" };\n"
                                       "package main;\n"
                                       "tie my %tied, 'Touchy';\n"
                                       "my $loud = bless { a => 1 }, 'Loud';\n"
                                       "print \"end\\n\";\n");
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 11));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    const VarNode tied = run.variable("%tied");
    // The text says that the value cannot be shown and names the class behind the tie, so the user
    // learns why.
    QVERIFY2(tied.value.startsWith("无法显示："), qPrintable(tied.value));
    QVERIFY(tied.value.contains("Touchy"));
    QCOMPARE(tied.handle, -1);
    const VarNode loud = run.variable("$loud");
    QCOMPARE(loud.className, QString("Loud"));
    // Counted from the underlying hash, with one key, and not through the overloaded string
    // operator.
    QCOMPARE(loud.value, QString("Loud=HASH(1 项)"));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
    // Looked at after the script ended, so that output perl still held in its buffer is included.
    QVERIFY(!run.output.contains("TOUCHED"));
    QVERIFY(run.output.contains("end"));
}

void DebugSessionTest::chineseStrings_data() {
    QTest::addColumn<bool>("gbk");
    QTest::newRow("UTF-8 script") << false;
    QTest::newRow("GBK script") << true;
}

void DebugSessionTest::chineseStrings() {
    QFETCH(bool, gbk);
    const QString source =
        QStringLiteral("my $name = \"中文名字\";\nprint length($name), \"\\n\";\n");
    // The same source is written in two encodings. Perl treats the literal as plain bytes in both
    // cases, so the session can show the characters only by decoding with the encoding given in
    // setOptions.
    const QByteArray bytes = gbk ? text::encodeGbk(source) : source.toUtf8();
    const QString script = writeScript(m_dir, gbk ? "gbk.pl" : "utf8.pl", bytes);
    DebugRun run;
    run.session.setOptions(false, true, gbk ? text::Encoding::Gbk : text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 2));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    // Both rows expect the same text, four characters in quotes, though the bytes behind it
    // differ.
    QCOMPARE(run.variable("$name").value, QStringLiteral("\"中文名字\""));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
    // The script saw its bytes: 8 for GBK, 12 for UTF-8 (no `use utf8`).
    QVERIFY(run.output.contains(gbk ? "8\n" : "12\n"));
}

void DebugSessionTest::evaluateAndAssign() {
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    const QString script = QFileInfo(fixtures() + "/steps.pl").canonicalFilePath();
    run.session.setBreakpoint(bp(1, script, 10));
    QVERIFY(run.start("steps.pl", fixtures()));
    QVERIFY(run.waitStop());
    QCOMPARE(run.evaluate("scalar @list").value->value, QString("3"));
    // Two statements in one evaluation: the value shown is that of the last one, 99, but the push
    // takes effect too.
    QCOMPARE(run.evaluate("push @list, 40; $area = 99").value->value, QString("99"));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
    // The script prints what the evaluation left behind, so it worked on the real variables and
    // not on copies. The newline in the pattern keeps 99 from matching a longer number.
    QVERIFY(run.output.contains("area 99\n"));
    QVERIFY(run.output.contains("list 4\n"));
}

void DebugSessionTest::evaluateErrorIsShown() {
    const QString script = writeScript(m_dir, "loop.pl", kLoop);
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 5));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    // A failed evaluation has no value, only an error: a fixed Chinese lead-in, then perl's
    // message. The start alone is compared because perl adds the place of the die.
    const EvalResult r = run.evaluate("die 'broken'");
    QVERIFY(!r.value);
    QVERIFY2(r.error.startsWith("求值出错：broken"), qPrintable(r.error));
    // The script's $@ is untouched by the failed evaluation.
    QCOMPARE(run.variable("$@").value, QString("\"\""));
    // Nine more passes would stop here; without the breakpoint the script runs to its end.
    run.session.clearBreakpoint(1);
    run.session.continue_run();
    QVERIFY(!run.waitStop());
}

void DebugSessionTest::dieStopsAtTheDyingLine() {
    const QString script = writeScript(m_dir, "die.pl",
                                       "eval { die \"caught\\n\" };\n"
                                       "my $n = 2;\n"
                                       "die \"坏了 $n\\n\" if $n > 1;\n"
                                       "print \"never\\n\";\n");
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    QCOMPARE(run.session.lastStop().reason, StopEvent::Reason::Die);
    QCOMPARE(run.line(), 3);
    // The message ends in a newline, so perl adds no file or line to it, and it arrives decoded
    // from the script's UTF-8.
    QCOMPARE(run.session.lastStop().error, QStringLiteral("坏了 2\n"));
    QCOMPARE(run.variable("$n").value, QString("2"));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
    QVERIFY(!run.output.contains("never"));
}

void DebugSessionTest::scriptReadsItsOwnInput() {
    const QString script = writeScript(m_dir, "input.pl",
                                       "my $line = <STDIN>;\n"
                                       "chomp $line;\n"
                                       "print \"got [$line]\\n\";\n");
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 3));
    QVERIFY(run.start(script, m_dir.path()));
    run.process.write_input("hello\n");
    QVERIFY(run.waitStop());
    QCOMPARE(run.variable("$line").value, QString("\"hello\""));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
    QVERIFY(run.output.contains("got [hello]"));
}

void DebugSessionTest::forkedChildRunsUndebugged() {
    const QString script = writeScript(m_dir, "fork.pl",
                                       "my $pid = fork;\n"
                                       "if ($pid == 0) { print \"child\\n\"; exit 0 }\n"
                                       "waitpid $pid, 0;\n"
                                       "my $done = 1;\n"
                                       "print \"parent\\n\";\n");
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 2)); // both processes pass here
    run.session.setBreakpoint(bp(2, script, 4));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    QCOMPARE(run.line(), 2);
    QCOMPARE(run.forks.size(), qsizetype(1));
    run.session.continue_run();
    QVERIFY(run.waitStop());
    QCOMPARE(run.line(), 4);
    QVERIFY(run.output.contains("child"));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
    QVERIFY(run.output.contains("parent"));
}

// Runs seen.pl once plainly and once under the debugger, with the same arguments, folder,
// environment and input, and expects the same output byte for byte.
void DebugSessionTest::scriptSeesTheSameAsWithoutDebugger() {
    const QString script = fixtures() + "/seen.pl";
    // A non-ASCII argument, one with a blank and an empty one: the kinds that are lost or split
    // when arguments are put together as one string.
    const QStringList args{"一", "two words", ""};
    runner::ScriptProcess plain;
    QByteArray plainOut;
    bool plainEnded = false;
    connect(&plain, &runner::ScriptProcess::outputReady, this,
            [&] { plainOut += plain.takeOutput(); });
    connect(&plain, &runner::ScriptProcess::finished, this, [&] { plainEnded = true; });
    // Started by the same relative name as the debugged run below, since a script can see its name
    // in $0.
    QVERIFY(plain.start("/usr/bin/perl", QStringList{"--", "seen.pl"} + args, fixtures(),
                        QProcessEnvironment::systemEnvironment()));
    plain.write_input("typed\n");
    QTRY_VERIFY_WITH_TIMEOUT(plainEnded, 20000);

    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, QFileInfo(script).canonicalFilePath(), 3)); // inside a sub
    QVERIFY(run.start("seen.pl", fixtures(), args));
    run.process.write_input("typed\n");
    int stops = 0;
    // Ends when waitStop finds the script finished. Stopping inside the sub several times must
    // leave no trace in the output either.
    while (run.waitStop()) {
        ++stops;
        run.session.continue_run();
    }
    QCOMPARE(stops, 3);
    // Two empty outputs would be equal as well; this makes sure the plain run really printed
    // something.
    QVERIFY(plainOut.size() > 50);
    QCOMPARE(run.output, plainOut);
}

void DebugSessionTest::disabledBreakpointAndRunToLine() {
    const QString script = writeScript(m_dir, "loop.pl", kLoop);
    DebugRun run;
    run.session.setOptions(true, true, text::Encoding::Utf8);
    Breakpoint off = bp(1, script, 4);
    off.enabled = false;
    run.session.setBreakpoint(off);
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    QCOMPARE(run.session.lastStop().reason, StopEvent::Reason::Entry);
    run.session.run_to(script, 7);
    QVERIFY(run.waitStop());
    QCOMPARE(run.line(), 7);
    QCOMPARE(run.variable("$total").value, QString("385"));
    run.session.continue_run();
    QVERIFY(!run.waitStop());
}

// While perl is busy with an evaluation it cannot answer the channel, so the way out is to end the
// process itself.
void DebugSessionTest::stopEndsAnEvaluationThatLoops() {
    const QString script = writeScript(m_dir, "loop.pl", kLoop);
    DebugRun run;
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 5));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    // Taken while the process is alive, for the check after its end.
    const pid_t group = run.process.processGroup();
    bool answered = false;
    // Called on the session directly: run.evaluate() would sit waiting for an answer that cannot
    // come. The text goes to STDERR, which perl does not buffer, so it is seen while the loop
    // still spins.
    run.session.evaluate(0, "print STDERR qq{busy\\n}; 1 while 1",
                         [&](const EvalResult &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(run.output.contains("busy"), 20000); // it never ends by itself
    run.process.stop();
    QTRY_VERIFY_WITH_TIMEOUT(run.ended, 20000);
    // The whole process group has to be gone, not just the perl that was started.
    QTRY_VERIFY(runner::live_group_members(group).empty());
    QVERIFY(!answered);
}

void DebugSessionTest::closedChannelLetsTheScriptFinish() {
    const QString script = writeScript(m_dir, "loop.pl", kLoop);
    DebugRun run;
    QSignalSpy gone(&run.session, &DebugSession::disconnected);
    run.session.setOptions(false, true, text::Encoding::Utf8);
    run.session.setBreakpoint(bp(1, script, 5));
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(run.waitStop());
    // Closed while perl stands at the breakpoint. The script must neither hang there nor stop in
    // the later passes, so it still prints the full total.
    run.session.close();
    QTRY_VERIFY_WITH_TIMEOUT(run.ended, 20000);
    QVERIFY(run.output.contains("total 385"));
    QVERIFY(!run.session.isStopped());
}

// Perl is pointed at a folder that does not exist. It gives up before it opens the channel, and
// its own message in the output names the module it looked for.
void DebugSessionTest::missingModuleEndsTheRun() {
    const QString script = writeScript(m_dir, "loop.pl", kLoop);
    DebugRun run;
    QSignalSpy connected(&run.session, &DebugSession::connected);
    QVERIFY(run.start(script, m_dir.path(), {}, m_dir.filePath("nowhere")));
    QTRY_VERIFY_WITH_TIMEOUT(run.ended, 20000);
    QCOMPARE(connected.size(), qsizetype(0));
    QVERIFY(run.output.contains("Devel/TarvolenDB.pm"));
}

void DebugSessionTest::syntaxErrorNeverStops() {
    const QString script = writeScript(m_dir, "broken.pl", "my $x = ;\nprint 1;\n");
    DebugRun run;
    QSignalSpy started(&run.session, &DebugSession::started);
    // Stop at entry is on to make the test strict: had the script begun to run at all, it would
    // have stopped.
    run.session.setOptions(true, true, text::Encoding::Utf8);
    QVERIFY(run.start(script, m_dir.path()));
    QVERIFY(!run.waitStop());
    QVERIFY(run.output.contains("syntax error"));
    QCOMPARE(started.size(), qsizetype(0));
}

// Runs with a QCoreApplication, which provides the event loop the waits spin but needs no display.
QTEST_GUILESS_MAIN(DebugSessionTest)
#include "tst_debugsession.moc"
