// The widget-free parts of code assistance: word splitting, offers, the typed-word buffer,
// variable harvesting and the opening-line test.

#include "assist/harvest.h"
#include "assist/typedword.h"
#include "assist/wordlist.h"

#include <QtTest>

using assist::WordList;

namespace {

// Keeps order, duplicates and empty words, all of which the tests compare.
QByteArrayList toList(const std::vector<QByteArray> &v) {
    return QByteArrayList(v.begin(), v.end());
}

} // namespace

// Feeds byte strings to the assistance functions and compares the resulting words. Word lists
// travel as UTF-8 text with a single space after each word, the form that rebuild() reads and
// offer() returns. Most tests are tables of input and expected output; harvesting and offering run
// on a list rebuilt for the row, and the typed-word buffer is fed character by character. No case
// needs a widget or state from another case.
class TestAssistCore : public QObject {
    Q_OBJECT

private slots:
    void splitWords_data();
    void splitWords();
    void offer_data();
    void offer();
    void resetCharacter_data();
    void resetCharacter();
    void typedWordFollowsCharacters();
    void backspaceRemovesWholeCharacter_data();
    void backspaceRemovesWholeCharacter();
    void harvest_data();
    void harvest();
    void openingLine_data();
    void openingLine();
    void operatorWordsAreNotOffered_data();
    void operatorWordsAreNotOffered();
    void wordKinds();
};

// The non-empty words kept in these rows each contain a letter, an underscore or a non-ASCII
// character, so -X and $_ survive while .. and $$ go. Empty words from double spaces are not
// operators and stay: "a  . b" loses only the dot.
void TestAssistCore::operatorWordsAreNotOffered_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("words");
    QTest::newRow("operators dropped") << QByteArray("print .. =~ <=> -X $_ @ARGV $$ ")
                                       << QByteArrayList{"print", "-X", "$_", "@ARGV"};
    QTest::newRow("empty words stay") << QByteArray("a  . b") << QByteArrayList{"a", "", "b"};
    QTest::newRow("last piece an operator") << QByteArray("a .=") << QByteArrayList{"a"};
    QTest::newRow("chinese stays") << QByteArray("中文 ") << QByteArrayList{"中文"};
}

void TestAssistCore::operatorWordsAreNotOffered() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, words);
    const std::vector<QByteArray> got = assist::split_words(assist::without_operator_words(text));
    QCOMPARE(QByteArrayList(got.begin(), got.end()), words);
}

// Each word gets the separator byte and a digit for its kind: 3 for one in the keyword set, 1 for
// another plain word, 4 for one starting with a dollar, 2 for the names with a double colon. The
// expected literal is cut after every \x1e because a hex escape takes all hex digits that follow,
// so "\x1e3" would be read as a single escape.
void TestAssistCore::wordKinds() {
    const QSet<QByteArray> keywords{"my", "print"};
    QCOMPARE(assist::mark_word_kinds("print split $count File::Spec->catfile POSIX::floor ",
                                     keywords, '\x1e'),
             QByteArray("print\x1e"
                        "3 split\x1e"
                        "1 $count\x1e"
                        "4 File::Spec->catfile\x1e"
                        "2 POSIX::floor\x1e"
                        "2 "));
}

// A space ends a word, it does not merely separate two. "print my " therefore has two words and no
// empty third, and a lone space ends one empty word. A last piece without a space still counts.
// Tabs and line ends are ordinary characters inside a word.
void TestAssistCore::splitWords_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("words");
    QTest::newRow("trailing space gives no word")
        << QByteArray("print my ") << QByteArrayList{"print", "my"};
    QTest::newRow("last piece kept") << QByteArray("print my") << QByteArrayList{"print", "my"};
    QTest::newRow("double space gives empty word")
        << QByteArray("a  b ") << QByteArrayList{"a", "", "b"};
    QTest::newRow("leading space") << QByteArray(" a") << QByteArrayList{"", "a"};
    QTest::newRow("single space") << QByteArray(" ") << QByteArrayList{""};
    QTest::newRow("empty") << QByteArray() << QByteArrayList{};
    QTest::newRow("only spaces split") << QByteArray("a\tb\r\nc ") << QByteArrayList{"a\tb\r\nc"};
    QTest::newRow("chinese") << QByteArray("中文 函数 ") << QByteArrayList{"中文", "函数"};
}

void TestAssistCore::splitWords() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, words);
    QCOMPARE(toList(assist::split_words(text)), words);
    // Rebuilding replaces the whole list.
    WordList list;
    // The first rebuild leaves words behind on purpose; if the second one appended instead of
    // replacing, they would show up in the comparison.
    list.rebuild("old words here ");
    list.rebuild(text);
    QCOMPARE(toList(list.words()), words);
}

// Matching ignores the case of A-Z, but words come back in list order with their stored spelling,
// so "pr" finds both Pretty and PRINT. Duplicates are not merged. An empty prefix, which every
// word would begin with, must offer nothing.
void TestAssistCore::offer_data() {
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("offer");
    const QByteArray keywords = "print printf my sub and or next last ";
    QTest::newRow("list order, stored case") << keywords + "Pretty prune PRINT " << QByteArray("pr")
                                             << QByteArray("print printf Pretty prune PRINT ");
    QTest::newRow("capital typed")
        << keywords + "Pretty " << QByteArray("Pr") << QByteArray("print printf Pretty ");
    QTest::newRow("duplicates kept")
        << keywords + "print " << QByteArray("print") << QByteArray("print printf print ");
    // The list here is p, an empty word, pr and prx. The first two are shorter than the prefix, so
    // the comparison must check the length before it reads the prefix's bytes.
    QTest::newRow("shorter word and empty word never match")
        << QByteArray("p  pr prx ") << QByteArray("pr") << QByteArray("pr prx ");
    QTest::newRow("no match gives empty offer") << keywords << QByteArray("a;b") << QByteArray();
    QTest::newRow("empty prefix offers nothing") << keywords << QByteArray() << QByteArray();
    QTest::newRow("dollar prefix")
        << QByteArray("$count $c $Cat x ") << QByteArray("$c") << QByteArray("$count $c $Cat ");
    QTest::newRow("chinese") << QByteArray("中文函数 中国 文字 ") << QByteArray("中")
                             << QByteArray("中文函数 中国 ");
    // Only A-Z fold: an accented capital is another character.
    QTest::newRow("non-ASCII letters keep case")
        << QByteArray("École école ") << QByteArray("é") << QByteArray("école ");
}

void TestAssistCore::offer() {
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, offer);
    WordList list;
    list.rebuild(words);
    QCOMPARE(list.offer(prefix), offer);
}

void TestAssistCore::resetCharacter_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reset");
    // The row name shows the byte in hex because most of these characters are invisible in test
    // output.
    for (const char *c : {"(", "{", " ", "\t", "\r", "\n", "\v", "\f"})
        QTest::addRow("reset %02x", int(c[0])) << QByteArray(c) << true;
    for (const char *c : {")", "}", "[", "$", ";", "=", ".", "a", "P", "_"})
        QTest::addRow("kept %s", c) << QByteArray(c) << false;
    // The test is on the whole text of one input event, not its first byte, so an opening
    // parenthesis followed by a space does not reset.
    QTest::newRow("whole text must match") << QByteArray("( ") << false;
    QTest::newRow("chinese") << QByteArray("中") << false;
    QTest::newRow("ideographic space") << QByteArray("\u3000") << false;
}

void TestAssistCore::resetCharacter() {
    QFETCH(QByteArray, text);
    QFETCH(bool, reset);
    QCOMPARE(assist::is_reset_character(text), reset);
}

// A reset character empties the buffer and is not stored itself. Other punctuation is kept, which
// is why the semicolon stays in "a;b中", and a multi-byte character is added whole.
void TestAssistCore::typedWordFollowsCharacters() {
    assist::TypedWord w;
    for (const char *c : {"p", "r", "i", "n", "t"})
        w.add_character(c);
    QCOMPARE(w.bytes(), QByteArray("print"));
    w.add_character("(");
    QVERIFY(w.isEmpty());
    for (const char *c : {"a", ";", "b", "中"})
        w.add_character(c);
    QCOMPARE(w.bytes(), QByteArray("a;b中"));
    w.add_character("\r");
    QVERIFY(w.isEmpty());
}

// One call removes one UTF-8 character, whatever its length in bytes. Malformed input loses a
// single byte: in E4 B8 the lead byte announces three bytes but only two are there, so B8 goes and
// E4 stays.
void TestAssistCore::backspaceRemovesWholeCharacter_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("ascii") << QByteArray("pri") << QByteArray("pr");
    QTest::newRow("empty stays empty") << QByteArray() << QByteArray();
    QTest::newRow("three-byte character") << QByteArray("中文") << QByteArray("中");
    QTest::newRow("two-byte character") << QByteArray("aé") << QByteArray("a");
    QTest::newRow("four-byte character") << QByteArray("a\xF0\x9F\x98\x80") << QByteArray("a");
    QTest::newRow("stray continuation byte") << QByteArray("a\x80") << QByteArray("a");
    QTest::newRow("truncated sequence") << QByteArray("a\xE4\xB8") << QByteArray("a\xE4");
}

void TestAssistCore::backspaceRemovesWholeCharacter() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    assist::TypedWord w;
    // The empty row skips the call, so removal is tried on a buffer that never received anything.
    if (!before.isEmpty())
        w.add_character(before); // one event may carry several bytes
    w.remove_last_character();
    QCOMPARE(w.bytes(), after);
}

// Only scalar names written directly after a dollar are collected; ${name}, @a and %h add nothing.
// An asterisk before a later dollar stays with the name, as in *$fh, but one before the line's
// first dollar is dropped. Unlike in offer(), letter case counts when looking for a duplicate, so
// $count is added beside $Count.
void TestAssistCore::harvest_data() {
    QTest::addColumn<QByteArray>("initial"); // words already in the list
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("added");
    const QByteArray kw = "print printf my sub ";
    QTest::newRow("list in parentheses")
        << kw << QByteArray("my ($name, $age) = f();\r\n") << QByteArrayList{"$name", "$age"};
    QTest::newRow("inside double quotes")
        << kw << QByteArray("print \"$total\";\r\n") << QByteArrayList{"$total"};
    QTest::newRow("glob keeps its asterisk")
        << kw << QByteArray("$r = *$fh;\r\n") << QByteArrayList{"$r", "*$fh"};
    QTest::newRow("asterisk before the first dollar")
        << kw << QByteArray("*$glob = 1;\r\n") << QByteArrayList{"$glob"};
    QTest::newRow("reference") << kw << QByteArray("$$ref;\r\n") << QByteArrayList{"$ref"};
    QTest::newRow("braced name") << kw << QByteArray("${name};\r\n") << QByteArrayList{};
    QTest::newRow("arrays and hashes") << kw << QByteArray("my @a = %h;\r\n") << QByteArrayList{};
    QTest::newRow("no dollar") << kw << QByteArray("print 1;\r\n") << QByteArrayList{};
    QTest::newRow("repeat within the line")
        << kw << QByteArray("$x = $x + $y;\r\n") << QByteArrayList{"$x", "$y"};
    QTest::newRow("already in the list")
        << kw + "$count " << QByteArray("$count++;\r\n") << QByteArrayList{};
    QTest::newRow("letter case counts")
        << kw + "$Count " << QByteArray("$count;\r\n") << QByteArrayList{"$count"};
    QTest::newRow("adjacent") << kw << QByteArray("f($a,$b);\r\n") << QByteArrayList{"$a", "$b"};
    QTest::newRow("with line end") << kw << QByteArray("my $x\r\n") << QByteArrayList{"$x"};
    // The last line has no line end: its last character is part of the text.
    QTest::newRow("last line, one letter") << kw << QByteArray("my $x") << QByteArrayList{"$x"};
    QTest::newRow("last line, word") << kw << QByteArray("my $count") << QByteArrayList{"$count"};
    QTest::newRow("line end LF only") << kw << QByteArray("my $ab\n") << QByteArrayList{"$ab"};
}

void TestAssistCore::harvest() {
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, added);
    WordList list;
    list.rebuild(initial);
    const QByteArrayList before = toList(list.words());
    assist::harvest_variables(list, line);
    // New names go to the end in the order they appear, after the words that were there. For "$x =
    // $x + $y;" that is $x, then $y, with the repeat left out.
    QCOMPARE(toList(list.words()), before + added);
    // The same line again adds nothing.
    assist::harvest_variables(list, line);
    QCOMPARE(toList(list.words()), before + added);
}

// A line opens a block only if the brace or parenthesis is the very last character before the line
// end. A space or comment after it is enough to say no, and so is a missing line end, as on the
// last line of a document.
void TestAssistCore::openingLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("opening");
    QTest::newRow("brace") << QByteArray("sub f {\r\n") << true;
    QTest::newRow("parenthesis") << QByteArray("\tif (\r\n") << true;
    QTest::newRow("space after brace") << QByteArray("sub f { \r\n") << false;
    QTest::newRow("comment after brace") << QByteArray("sub f { # x\r\n") << false;
    QTest::newRow("LF only") << QByteArray("sub f {\n") << true; // the Linux line end
    QTest::newRow("last line") << QByteArray("sub f {") << false;
    QTest::newRow("closing brace") << QByteArray("}\r\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestAssistCore::openingLine() {
    QFETCH(QByteArray, text);
    QFETCH(bool, opening);
    QCOMPARE(assist::is_opening_line(text), opening);
}

// Runs on a QCoreApplication without a GUI, so these tests need no display; a case that creates a
// widget would not work here.
QTEST_GUILESS_MAIN(TestAssistCore)
#include "tst_assistcore.moc"
