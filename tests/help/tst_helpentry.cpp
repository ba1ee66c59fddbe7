// Help at the caret without widgets: reading usage forms, counting arguments, the tip's
// highlighted form, names before a call, and finding entries by name.

#include "help/helpentry.h"

#include <QtTest>

using help::HelpEntry;
using help::HelpIndex;

namespace {

// Checks the text side of call help on plain byte strings. A description is parsed into usage
// forms and a summary, the number of arguments typed so far then chooses the form to highlight in
// the tip, and the name of a call is cut from the text before it. Each _data function supplies the
// rows for the test of the same name. HelpIndex is tested with a callback that counts its reads in
// place of a real store.
const QByteArray kSubstr = "用法：substr EXPR, OFFSET, LENGTH, REPLACEMENT；substr EXPR, OFFSET, "
                           "LENGTH\r\n"
                           "用法：substr EXPR, OFFSET\r\n"
                           "说明：取出字符串的一部分。给出替换时改写这一段。\r\n"
                           "·第二行说明\r\n"
                           "示例：\r\n"
                           "    substr($s, 1);\r\n";

} // namespace

class TestHelpEntry : public QObject {
    Q_OBJECT

private slots:
    void parsesFormsAndFirstSentence();
    void argumentCount_data();
    void argumentCount();
    void argumentsTyped_data();
    void argumentsTyped();
    void highlightFollowsTheArguments_data();
    void highlightFollowsTheArguments();
    void nameBefore_data();
    void nameBefore();
    void indexFindsExactThenFolded();
};

void TestHelpEntry::parsesFormsAndFirstSentence() {
    const HelpEntry e = help::parse_help_entry("substr", kSubstr);
    // The first usage line holds two forms, separated by the full-width "；", and the second line
    // holds one; the order of the source is kept.
    QCOMPARE(e.forms.size(), size_t(3));
    QCOMPARE(e.forms[0], QByteArray("substr EXPR, OFFSET, LENGTH, REPLACEMENT"));
    QCOMPARE(e.forms[2], QByteArray("substr EXPR, OFFSET"));
    // The summary ends with the first "。" and includes it, so neither the second sentence nor the
    // "·" line gets in.
    QCOMPARE(e.summary, QByteArray("取出字符串的一部分。"));
    QVERIFY(help::parse_help_entry("x", "示例：\n    1;\n").forms.empty());
}

void TestHelpEntry::argumentCount_data() {
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("count");
    QTest::newRow("none") << QByteArray("time") << 0;
    QTest::newRow("empty parens") << QByteArray("wantarray()") << 0;
    QTest::newRow("one") << QByteArray("lc EXPR") << 1;
    // Two commas separate three arguments; the pattern between slashes counts as one.
    QTest::newRow("pattern") << QByteArray("split /PATTERN/, EXPR, LIMIT") << 3;
    QTest::newRow("parenthesised") << QByteArray("POSIX::floor(EXPR)") << 1;
    QTest::newRow("list") << QByteArray("push ARRAY, LIST") << 2;
}

void TestHelpEntry::argumentCount() {
    QFETCH(QByteArray, form);
    QFETCH(int, count);
    QCOMPARE(help::argument_count(form), count);
}

// The count is of arguments begun, not finished: a comma at the outer level starts the next one
// even when nothing follows it, while blank text has begun none.
void TestHelpEntry::argumentsTyped_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("typed");
    QTest::newRow("nothing") << QByteArray("") << 0;
    QTest::newRow("blank") << QByteArray("  ") << 0;
    QTest::newRow("first") << QByteArray("$s") << 1;
    QTest::newRow("after comma") << QByteArray("$s, 1, ") << 3;
    // Only the comma after $s and the one after the closing parenthesis separate arguments, which
    // makes three; the one inside f(1, 2) does not count.
    QTest::newRow("comma in call") << QByteArray("$s, f(1, 2), ") << 3;
    // Unescaped, the text is ",", '\',', $x: the first string holds a comma, the second an escaped
    // quote and a comma. Two commas remain outside strings, so the third argument has begun.
    QTest::newRow("comma in string") << QByteArray("\",\", '\\',', $x") << 3;
    QTest::newRow("comma in list") << QByteArray("[1, 2], {a => 1, b => 2}") << 2;
}

void TestHelpEntry::argumentsTyped() {
    QFETCH(QByteArray, text);
    QFETCH(int, typed);
    QCOMPARE(help::arguments_typed(text), typed);
}

// The shortest form with room for the typed arguments is expected, so one argument already selects
// the form with two. Seven exceed every form, and the longest one is taken.
void TestHelpEntry::highlightFollowsTheArguments_data() {
    QTest::addColumn<int>("typed");
    QTest::addColumn<QByteArray>("highlighted");
    QTest::newRow("one") << 1 << QByteArray("substr EXPR, OFFSET");
    QTest::newRow("two") << 2 << QByteArray("substr EXPR, OFFSET");
    QTest::newRow("three") << 3 << QByteArray("substr EXPR, OFFSET, LENGTH");
    QTest::newRow("four") << 4 << QByteArray("substr EXPR, OFFSET, LENGTH, REPLACEMENT");
    QTest::newRow("too many") << 7 << QByteArray("substr EXPR, OFFSET, LENGTH, REPLACEMENT");
}

void TestHelpEntry::highlightFollowsTheArguments() {
    QFETCH(int, typed);
    QFETCH(QByteArray, highlighted);
    const help::CallTip tip =
        help::build_call_tip(help::parse_help_entry("substr", kSubstr), typed);
    // The text is the same for every row: the forms in source order, then the summary, with no
    // line break at the end. Only the highlighted range depends on the argument count.
    QCOMPARE(tip.text, QByteArray("substr EXPR, OFFSET, LENGTH, REPLACEMENT\n"
                                  "substr EXPR, OFFSET, LENGTH\n"
                                  "substr EXPR, OFFSET\n"
                                  "取出字符串的一部分。"));
    // Both ends are byte offsets into the text, and highlightEnd is the first byte after the form.
    QCOMPARE(tip.text.mid(tip.highlightStart, tip.highlightEnd - tip.highlightStart), highlighted);
}

void TestHelpEntry::nameBefore_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("my @f = split") << QByteArray("split");
    QTest::newRow("package") << QByteArray("x = POSIX::floor") << QByteArray("POSIX::floor");
    // The name runs back over "::" and "->" to the parenthesis, which is not part of it.
    QTest::newRow("class method") << QByteArray("(File::Spec->catfile")
                                  << QByteArray("File::Spec->catfile");
    // What stands before "->" is a variable, so no library name can be told from the text and the
    // result is empty.
    QTest::newRow("method on a variable") << QByteArray("$obj->print") << QByteArray();
    QTest::newRow("variable") << QByteArray("$length") << QByteArray();
    QTest::newRow("number") << QByteArray("x + 12") << QByteArray();
    // The name must touch the end of the text; a blank after it already gives an empty result.
    QTest::newRow("blank") << QByteArray("print ") << QByteArray();
    QTest::newRow("underscores") << QByteArray("__FILE__") << QByteArray("__FILE__");
}

void TestHelpEntry::nameBefore() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, name);
    QCOMPARE(help::name_before(text), name);
}

void TestHelpEntry::indexFindsExactThenFolded() {
    int reads = 0;
    HelpIndex index;
    // Order matters here: "DUMPER" matches both "Dumper" and "dumper" when case is ignored, and
    // the one listed first is expected.
    index.reset({"substr", "Dumper", "dumper", "nodoc"},
                [&reads](const QByteArray &name) -> std::optional<QByteArray> {
                    // Counts the calls to the reader, which is how the end of the test tells a
                    // cached entry from a fresh read.
                    ++reads;
                    if (name == "nodoc")
                        return QByteArray("说明：没有用法。");
                    return "用法：" + name + " EXPR\n说明：" + name + "。";
                });
    QCOMPARE(index.find("substr")->forms.at(0), QByteArray("substr EXPR"));
    QCOMPARE(index.find("dumper")->name, QByteArray("dumper")); // exact wins
    QCOMPARE(index.find("DUMPER")->name, QByteArray("Dumper")); // else the first folded
    QCOMPARE(index.find("SUBSTR")->name, QByteArray("substr"));
    QVERIFY(!index.find("nodoc")); // no usage, no tip
    QVERIFY(!index.find("unknown"));
    const int before = reads;
    index.find("substr");
    QCOMPARE(reads, before); // read once per name
    // forget() drops what was read but not the names or the reader, so the next find() calls the
    // reader once more.
    index.forget();
    index.find("substr");
    QCOMPARE(reads, before + 1);
}

QTEST_MAIN(TestHelpEntry)
#include "tst_helpentry.moc"
