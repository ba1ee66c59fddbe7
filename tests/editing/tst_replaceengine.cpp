// The replace engine on plain bytes: Perl syntax, options, replacement groups, ranges, and the
// errors a user can provoke (bad pattern, missing group, catastrophic backtracking).

#include "editing/linetext.h"
#include "search/replaceengine.h"

#include <QtTest>

using search::PatternOptions;
using search::TextPattern;

// The tests hand byte ranges and patterns straight to the engine, with no editor in between. Slots
// ending in _data fill the table for the slot of the same name, which then runs once per row.
// Options travel through the tables as one number, and the test splits it into the three flags of
// PatternOptions.
class TestReplaceEngine : public QObject {
    Q_OBJECT

private slots:
    void replaceAll_data();
    void replaceAll();
    void findForwardAndBackward();
    void invalidPattern_data();
    void invalidPattern();
    void missingGroupReplacesNothing();
    void catastrophicPatternEndsWithMessage();
    void selectionBoundsAndContext();
    void lineColumn_data();
    void lineColumn();
    void toggleComment_data();
    void toggleComment();
};

void TestReplaceEngine::replaceAll_data() {
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("options"); // 1 case, 2 whole word, 4 regex
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<long>("count");
    QTest::newRow("plain, any case") << QByteArray("Foo foo fOO") << "foo"
                                     << "x" << 0 << QByteArray("x x x") << 3L;
    QTest::newRow("plain, match case") << QByteArray("Foo foo fOO") << "foo"
                                       << "x" << 1 << QByteArray("Foo x fOO") << 1L;
    // Without the regex flag the dot matches only a dot, so "axb" stays, and "$1" is inserted as
    // typed instead of being read as a group.
    QTest::newRow("plain text is literal") << QByteArray("a.b axb $1") << "a.b"
                                           << "$1" << 0 << QByteArray("$1 axb $1") << 1L;
    // Dollar and semicolon are no word characters, so the x in "$x" and in "x;" counts. A letter
    // or underscore right after it, as in "$xy" and "x_", rules the match out.
    QTest::newRow("whole word") << QByteArray("$x $xy x_ x;") << "x"
                                << "y" << 2 << QByteArray("$y $xy x_ y;") << 2L;
    // For "$a = 1" group 1 is "a" and group 2 is "1", which gives "1 => a". The dollar sign is
    // part of the match but of no group, so it disappears.
    QTest::newRow("dollar group") << QByteArray("my $a = 1; my $b = 22;") << "\\$(\\w) = (\\d+)"
                                  << "$2 => $1" << 4 << QByteArray("my 1 => a; my 22 => b;") << 2L;
    // Both ways of writing a group work in one replacement, and the braces end the group number
    // before the "x". With "a" and "b" as groups, "ab" becomes "b", "a", "x".
    QTest::newRow("backslash group and braces") << QByteArray("ab ab") << "(a)(b)"
                                                << "\\2${1}x" << 4 << QByteArray("bax bax") << 2L;
    // "$&" stands for the whole match, "1" here. The backslash forms give a tab and a plain dollar
    // sign.
    QTest::newRow("whole match, escapes") << QByteArray("k1") << "\\d"
                                          << "[$&]\\t\\$" << 4 << QByteArray("k[1]\t$") << 1L;
    // Option 5 is match case plus regex, and the flag inside the pattern wins over match case.
    QTest::newRow("inline case flag") << QByteArray("PRINT print") << "(?i)print"
                                      << "say" << 5 << QByteArray("say say") << 2L;
    // The text a look-around inspects is not part of the match, so "foo" survives and just the
    // digit is replaced.
    QTest::newRow("look-arounds") << QByteArray("foo1 foo2 bar1") << "(?<=foo)\\d(?!x)"
                                  << "#" << 4 << QByteArray("foo# foo# bar1") << 2L;
    // The empty line after the last line end is a line of the editor too.
    QTest::newRow("line anchors") << QByteArray("a\nb\n") << "^"
                                  << "# " << 4 << QByteArray("# a\n# b\n# ") << 3L;
    // Only "b" is taken, and the line end with the line after it stays.
    QTest::newRow("dot stops at line end") << QByteArray("ab\ncd") << "b.*"
                                           << "" << 4 << QByteArray("a\ncd") << 1L;
    QTest::newRow("UTF-8 text") << QByteArray("打印 打印机") << "打印"
                                << "输出" << 0 << QByteArray("输出 输出机") << 2L;
    // On the "a" the second alternative took no part, so "$2" inserts nothing and raises no error.
    // On the "b" it holds "b".
    QTest::newRow("unmatched group is empty") << QByteArray("a b") << "(a)|(b)"
                                              << "<$2>" << 4 << QByteArray("<> <b>") << 2L;
    QTest::newRow("no match") << QByteArray("abc") << "z"
                              << "y" << 0 << QByteArray("abc") << 0L;
}

void TestReplaceEngine::replaceAll() {
    QFETCH(QByteArray, doc);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(int, options);
    QFETCH(QByteArray, expected);
    QFETCH(long, count);
    // Bit 1 is match case, bit 2 whole word, bit 4 regex, in the order of the PatternOptions
    // members.
    const TextPattern p(find, {bool(options & 1), bool(options & 2), bool(options & 4)});
    QVERIFY2(p.valid(), qPrintable(p.error()));
    const std::string_view view(doc.constData(), doc.size());
    const search::ReplaceResult r = p.replace_all(view, 0, doc.size(), replacement);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.count, count);
    QByteArray result = doc;
    // The engine returns the new text for the bytes from start to end, not the whole document.
    // Splicing it into a copy also proves that the bytes outside that range are left alone.
    result.replace(r.start, r.end - r.start, r.text);
    QCOMPARE(result, expected);
}

// The matches start at 0, 3 and 6 and are two bytes long. A forward search from 1 has to skip the
// one at 0 and land on 3.
void TestReplaceEngine::findForwardAndBackward() {
    const QByteArray doc = "x1 x2 x3";
    const std::string_view v(doc.constData(), doc.size());
    const TextPattern p(QStringLiteral("x\\d"), {false, false, true});
    QCOMPARE(p.find_forward(v, 1, doc.size()).start, 3L);
    QCOMPARE(p.find_backward(v, 6, 0).start, 3L); // the nearest one before position 6
    // The first match covers bytes 0 to 2, so it just fits before position 2. Seen from position 1
    // it would reach past the limit, and the next check finds nothing.
    QCOMPARE(p.find_backward(v, 2, 0).start, 0L);
    QVERIFY(!p.find_backward(v, 1, 0).found());
    QVERIFY(!p.find_forward(v, 7, doc.size()).found());
}

void TestReplaceEngine::invalidPattern_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("open paren") << "ab(c" << 4
                                << "正则表达式有误：圆括号不配对（出错位置：表达式末尾）";
    // Places are counted from 1, so the star after "ab|" is the fourth character.
    QTest::newRow("nothing to repeat")
        << "ab|*c" << 4
        << "正则表达式有误：重复符号前面没有可重复的内容（出错位置：第 4 个字符处）";
    // Option 6 is whole word plus regex. The place is given for the pattern as typed, three
    // characters long, although it takes seven bytes in UTF-8.
    QTest::newRow("counts characters, whole word")
        << "中文[" << 6 << "正则表达式有误：方括号不配对（出错位置：表达式末尾）";
    QTest::newRow("empty find text") << "" << 0 << "查找内容为空，请输入要查找的内容。";
}

void TestReplaceEngine::invalidPattern() {
    QFETCH(QString, pattern);
    QFETCH(int, options);
    QFETCH(QString, message);
    const TextPattern p(pattern, {bool(options & 1), bool(options & 2), bool(options & 4)});
    QCOMPARE(p.error(), message);
    // Holds the first and third patterns as plain text, so falling back to a literal search would
    // show up as a count above zero.
    const QByteArray doc = "ab(c *x 中文[";
    const search::ReplaceResult r =
        p.replace_all(std::string_view(doc.constData(), doc.size()), 0, doc.size(), "y");
    QCOMPARE(r.error, message);
    QCOMPARE(r.count, 0L);
}

void TestReplaceEngine::missingGroupReplacesNothing() {
    const TextPattern p(QStringLiteral("(a)(b)"), {false, false, true});
    QCOMPARE(p.replacement_error("$3"),
             QStringLiteral("替换内容引用了第 3 组，但表达式只有 2 组圆括号。"));
    // Groups 1 and 2 both exist, in either notation, so there is no error text.
    QCOMPARE(p.replacement_error("\\2$1"), QString());
    const QByteArray doc = "ab";
    // The pattern does match "ab", so the count of zero comes from the missing group alone.
    const search::ReplaceResult r = p.replace_all(std::string_view(doc.constData(), 2), 0, 2, "$3");
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(r.count, 0L);
}

void TestReplaceEngine::catastrophicPatternEndsWithMessage() {
    // The exclamation mark keeps "$" from matching after the letters. Before giving up, a
    // backtracking matcher tries the countless ways to split 3000 letters between the inner and
    // the outer repeat.
    const QByteArray doc = QByteArray(3000, 'a') + "!\n";
    const std::string_view v(doc.constData(), doc.size());
    const TextPattern p(QStringLiteral("(a+)+$"), {false, false, true});
    QVERIFY(p.valid());
    const search::ReplaceResult r = p.replace_all(v, 0, doc.size(), "x");
    QCOMPARE(r.error, search::complexity_message());
    // A search that was broken off hands back no half-finished text which a caller might insert.
    QVERIFY(r.text.isEmpty());
    QCOMPARE(p.find_forward(v, 0, doc.size()).error, search::complexity_message());
}

void TestReplaceEngine::selectionBoundsAndContext() {
    const QByteArray doc = "foo foo foo";
    const std::string_view v(doc.constData(), doc.size());
    // Only the middle word; the letter before the range still counts for the word boundary.
    const TextPattern word(QStringLiteral("foo"), {false, true, false});
    // The view covers the whole document and the range only limits the matches, which lets the
    // engine look at the bytes on either side.
    search::ReplaceResult r = word.replace_all(v, 4, 7, "bar");
    QCOMPARE(r.count, 1L);
    QCOMPARE(r.start, 4L);
    QCOMPARE(r.end, 7L);
    QCOMPARE(word.replace_all(v, 5, 11, "bar").count, 1L); // "oo" at 5 is no whole word
    // The range 0 to 7 ends right after an "o", but a space follows there in the document.
    const TextPattern tail(QStringLiteral("o$"), {false, false, true});
    QCOMPARE(tail.replace_all(v, 0, 7, "0").count, 0L); // the range's end is no line end
}

void TestReplaceEngine::lineColumn_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<long>("line");
    QTest::addColumn<long>("column");
    // Blanks around the number are dropped, and a missing column means column 1.
    QTest::newRow("line") << " 12 " << true << 12L << 1L;
    QTest::newRow("line:column") << "3:7" << true << 3L << 7L;
    QTest::newRow("full-width colon") << "3：7" << true << 3L << 7L;
    QTest::newRow("zero is the first") << "0" << true << 1L << 1L;
    // In rows that are not valid the line and column are fillers, which the test does not compare.
    QTest::newRow("text") << "abc" << false << 0L << 0L;
    QTest::newRow("empty") << "" << false << 0L << 0L;
    QTest::newRow("negative") << "-4" << false << 0L << 0L;
}

void TestReplaceEngine::lineColumn() {
    QFETCH(QString, input);
    QFETCH(bool, valid);
    const auto at = editing::parse_line_column(input);
    QCOMPARE(at.has_value(), valid);
    if (valid) {
        // QTEST compares with the table column of the given name, so the expected values need no
        // fetching.
        QTEST(at->line, "line");
        QTEST(at->column, "column");
    }
}

void TestReplaceEngine::toggleComment_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("toggled");
    QTest::newRow("comment after indentation")
        << QByteArray("a;\n    b;\n") << QByteArray("# a;\n    # b;\n");
    // One line without a comment is enough to have all lines commented, so the first gets a second
    // mark on top of its own.
    QTest::newRow("mixed lines are commented")
        << QByteArray("# a;\nb;\n") << QByteArray("# # a;\n# b;\n");
    // The mark goes together with one blank after it, if there is one, so "# a;" and "#b;" both
    // work. Indentation and the kind of line end are kept.
    QTest::newRow("all commented: uncomment")
        << QByteArray("# a;\n\t#b;\r\n") << QByteArray("a;\n\tb;\r\n");
    // A blank line gets no mark, and a last line without a line end is handled like the others.
    QTest::newRow("blank lines stay") << QByteArray("a;\n  \nb;") << QByteArray("# a;\n  \n# b;");
    QTest::newRow("only blank lines") << QByteArray("\n\n") << QByteArray("\n\n");
}

void TestReplaceEngine::toggleComment() {
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, toggled);
    QCOMPARE(editing::toggle_comment(lines), toggled);
}

// The engine needs no window, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestReplaceEngine)
#include "tst_replaceengine.moc"
