// find_file_references: which places in a line of output may name a file and a line of it.

#include "runner/linereference.h"

#include <QtTest>

// Feeds single lines of program output to find_file_references and compares the candidates it
// returns. Each one is flattened to a string with its file, its line and the text its link covers,
// so one comparison checks all three and their order. Rows with an empty list hold text that must
// give no candidate.
class LineReferenceTest : public QObject {
    Q_OBJECT

private slots:
    void find_data();
    void find();
};

void LineReferenceTest::find_data() {
    QTest::addColumn<QByteArray>("line");
    // Each candidate as "FILE:LINE=TEXT", TEXT being what the link covers.
    QTest::addColumn<QStringList>("expected");
    auto row = [](const char *name, const char *line, QStringList expected) {
        QTest::newRow(name) << QByteArray(line) << expected;
    };
    row("die", "出错了 at _tmp.pl line 12.\n", {"_tmp.pl:12=_tmp.pl line 12"});
    row("relative module path", "boom at lib/My/Util.pm line 4.",
        {"lib/My/Util.pm:4=lib/My/Util.pm line 4"});
    // The name runs from after "at " to " line ", so blanks belong to it.
    row("path with blanks", "died at /home/u/my scripts/a.pl line 4.",
        {"/home/u/my scripts/a.pl:4=/home/u/my scripts/a.pl line 4"});
    row("near", "syntax error at count.pl line 3, near \"+;\"", {"count.pl:3=count.pl line 3"});
    // The second names no file; the caller's resolver refuses it.
    row("input line after the location",
        "Use of uninitialized value at x.pl line 7, <STDIN> line 2.",
        {"x.pl:7=x.pl line 7", "x.pl line 7, <STDIN>:2=x.pl line 7, <STDIN> line 2"});
    row("caller's stack line", "\tmain::f() called at count.pl line 9",
        {"count.pl:9=count.pl line 9"});
    // Here the parentheses mark the name, and the link covers them as well.
    row("debugger's form", "main::(count.pl:25):\tprint 1;", {"count.pl:25=(count.pl:25)"});
    // The later "at " starts a new name, so the second candidate does not reach back to a.pl.
    row("two locations", "x at a.pl line 9 then at b.pl line 2.",
        {"a.pl:9=a.pl line 9", "b.pl:2=b.pl line 2"});
    row("eval", "died at (eval 3) line 1.", {"(eval 3):1=(eval 3) line 1"});
    row("'at' inside a word", "that file line 3", {});
    row("no name", "at  line 5", {});
    row("name without a line", "Execution of x.pl aborted due to compilation errors.", {});
    row("line 0", "at x.pl line 0.", {});
    // The number does not fit in 32 bits and must be dropped, not wrapped to some other line.
    row("line number too large", "at x.pl line 99999999999.", {});
    row("unclosed parenthesis", "(x.pl:12", {});
    row("blank after the parenthesis", "( x.pl:12)", {});
    row("name at the very end", "at x.pl", {});
}

void LineReferenceTest::find() {
    QFETCH(QByteArray, line);
    QFETCH(QStringList, expected);
    QStringList found;
    // start and length count bytes, so the cut comes before decoding. In the first row the three
    // Chinese characters take nine bytes, and the link starts at 13.
    for (const runner::FileReference &r : runner::find_file_references(line))
        found << QStringLiteral("%1:%2=%3")
                     .arg(QString::fromUtf8(r.file))
                     .arg(r.line)
                     .arg(QString::fromUtf8(line.mid(r.start, r.length)));
    QCOMPARE(found, expected);
}

QTEST_GUILESS_MAIN(LineReferenceTest)
#include "tst_linereference.moc"
