// find_line_reference: which output lines lead back to a line of the script.

#include "runner/linereference.h"

#include <QtTest>

using runner::LineReference;

class LineReferenceTest : public QObject {
    Q_OBJECT

private slots:
    void find_data();
    void find();
};

void LineReferenceTest::find_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expectedLine"); // 0: no reference
    QTest::addColumn<QByteArray>("expectedText");

    QTest::newRow("die") << QByteArray("出错了 at _tmp.pl line 12.\n") << 12
                         << QByteArray("_tmp.pl line 12");
    QTest::newRow("syntax error, near") << QByteArray("syntax error at _tmp.pl line 3, near \"+;\"")
                                        << 3 << QByteArray("_tmp.pl line 3");
    QTest::newRow("warning with input line")
        << QByteArray("Use of uninitialized value at _tmp.pl line 7, <STDIN> line 2.") << 7
        << QByteArray("_tmp.pl line 7");
    QTest::newRow("caller's form")
        << QByteArray("main::(_tmp.pl:25):\tprint 1;") << 25 << QByteArray("(_tmp.pl:25)");
    QTest::newRow("directory before the name")
        << QByteArray("died at ./_tmp.pl line 4.") << 4 << QByteArray("./_tmp.pl line 4");
    QTest::newRow("first of two names counts")
        << QByteArray("x at my_tmp.pl line 9 then at _tmp.pl line 2.") << 2
        << QByteArray("_tmp.pl line 2");
    QTest::newRow("another file ending the same")
        << QByteArray("died at my_tmp.pl line 9.") << 0 << QByteArray();
    QTest::newRow("name without a line") << QByteArray("Execution of _tmp.pl aborted due to "
                                                       "compilation errors.")
                                         << 0 << QByteArray();
    QTest::newRow("line 0") << QByteArray("at _tmp.pl line 0.") << 0 << QByteArray();
    QTest::newRow("number too large")
        << QByteArray("at _tmp.pl line 99999999999.") << 0 << QByteArray();
    QTest::newRow("unclosed parenthesis") << QByteArray("(_tmp.pl:12") << 0 << QByteArray();
    QTest::newRow("name at the very end") << QByteArray("at _tmp.pl") << 0 << QByteArray();
}

void LineReferenceTest::find() {
    QFETCH(QByteArray, line);
    QFETCH(int, expectedLine);
    QFETCH(QByteArray, expectedText);
    const std::optional<LineReference> found = runner::find_line_reference(line);
    QCOMPARE(found.has_value(), expectedLine != 0);
    if (!found)
        return;
    QCOMPARE(found->line, expectedLine);
    QCOMPARE(line.mid(found->start, found->length), expectedText);
}

QTEST_GUILESS_MAIN(LineReferenceTest)
#include "tst_linereference.moc"
