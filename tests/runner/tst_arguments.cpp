// The argument line split as a POSIX shell splits words, with nothing expanded, and quoted back.

#include "runner/arguments.h"

#include <QtTest>

using runner::join_arguments;
using runner::split_arguments;

// Checks split_arguments and join_arguments from three sides. Tables of lines and expected words
// fix the splitting rules and the error for an unclosed quote. The same kind of line is then given
// to /bin/sh, whose own splitting has to agree. Finally, words joined into a line must come back
// unchanged when that line is split.
class ArgumentsTest : public QObject {
    Q_OBJECT

private slots:
    void splitsLikeAShell_data();
    void splitsLikeAShell();
    void unbalancedQuoteIsRefusedAtItsPosition_data();
    void unbalancedQuoteIsRefusedAtItsPosition();
    void agreesWithTheSystemShell_data();
    void agreesWithTheSystemShell();
    void quotedWordsSplitBackUnchanged_data();
    void quotedWordsSplitBackUnchanged();
};

void ArgumentsTest::splitsLikeAShell_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("only blanks") << QStringLiteral(" \t \n ") << QStringList();
    QTest::newRow("plain words, runs of blanks")
        << QStringLiteral("  genes.txt\t -n  5 ") << QStringList{"genes.txt", "-n", "5"};
    QTest::newRow("Chinese words")
        << QStringLiteral("基因 数据.txt")
        << QStringList{QStringLiteral("基因"), QStringLiteral("数据.txt")};
    // A full-width space is a character, not a separator, in a shell.
    QTest::newRow("full-width space stays inside a word")
        << QStringLiteral("甲　乙 丙")
        << QStringList{QStringLiteral("甲　乙"), QStringLiteral("丙")};
    // After the C++ escapes the second word is 'a\nb' with a real backslash and an n, and both
    // survive.
    QTest::newRow("single quotes keep spaces and backslashes")
        << QStringLiteral("'my file.txt' 'a\\nb'") << QStringList{"my file.txt", "a\\nb"};
    QTest::newRow("double quotes with Chinese and spaces")
        << QStringLiteral("\"我的 文件.txt\" x")
        << QStringList{QStringLiteral("我的 文件.txt"), "x"};
    // The function sees \\, \", \$ and \` inside the quotes and drops each backslash, but keeps
    // the one in \n and \x. The blanks are quoted too, so all of it is a single word.
    QTest::newRow("double quotes: \\ \" $ ` escaped, others kept")
        << QStringLiteral("\"a\\\\b \\\"q\\\" \\$HOME \\` \\n \\x\"")
        << QStringList{"a\\b \"q\" $HOME ` \\n \\x"};
    // The literal holds a backslash and a real line feed, and both vanish, leaving no gap between
    // "ab" and "cd".
    QTest::newRow("double-quoted backslash-newline is removed")
        << QStringLiteral("\"ab\\\ncd\"") << QStringList{"abcd"};
    QTest::newRow("backslash outside quotes keeps the next character")
        << QStringLiteral("my\\ file \\'x\\' \\\\ \\\"")
        << QStringList{"my file", "'x'", "\\", "\""};
    QTest::newRow("backslash-newline outside quotes joins")
        << QStringLiteral("ab\\\ncd ef") << QStringList{"abcd", "ef"};
    // There is no next character to protect, so the backslash stands for itself and the line is
    // not an error.
    QTest::newRow("trailing backslash is kept") << QStringLiteral("a\\") << QStringList{"a\\"};
    // A quote starts a word even if nothing is inside, so an empty word cannot be told from no
    // word by its length alone.
    QTest::newRow("empty quotes make empty words")
        << QStringLiteral("'' \"\" a''b") << QStringList{"", "", "ab"};
    // Opening or closing a quote never ends a word; only an unquoted blank does.
    QTest::newRow("quotes join with the text around them")
        << QStringLiteral("pre'mid dle'\"post fix\"end") << QStringList{"premid dlepost fixend"};
    QTest::newRow("nothing is expanded")
        << QStringLiteral("$HOME ~ *.txt $(ls) `id` \"$USER\" {a,b}")
        << QStringList{"$HOME", "~", "*.txt", "$(ls)", "`id`", "$USER", "{a,b}"};
    // A shell would cut "a;b" in two and take "#c &" as a comment. Only the quoting rules are
    // shared, not the command syntax.
    QTest::newRow("operators and # are plain characters")
        << QStringLiteral("a;b | > out #c &") << QStringList{"a;b", "|", ">", "out", "#c", "&"};
    QTest::newRow("a single quote inside double quotes and back")
        << QStringLiteral("\"it's\" 'say \"hi\"'") << QStringList{"it's", "say \"hi\""};
}

void ArgumentsTest::splitsLikeAShell() {
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    const auto result = split_arguments(line);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.words, words);
    // -1 means that no quote is at fault, since 0 is a valid position.
    QCOMPARE(result.quoteIndex, qsizetype(-1));
}

// The index counts QString units from 0 and the message counts characters from 1. Both point at
// the quote that was left open: in "x" "y that is the third quote, index 4, character 5.
void ArgumentsTest::unbalancedQuoteIsRefusedAtItsPosition_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QString>("message");

    QTest::newRow("single quote left open") << QStringLiteral("a 'b c") << qsizetype(2)
                                            << QStringLiteral("第 3 个字符处的引号没有配对");
    QTest::newRow("double quote left open") << QStringLiteral("\"x\" \"y") << qsizetype(4)
                                            << QStringLiteral("第 5 个字符处的引号没有配对");
    // The backslash takes the second quote as text, so the first one, at index 0, is never closed.
    QTest::newRow("escaped closing quote leaves it open")
        << QStringLiteral("\"ab\\\"") << qsizetype(0)
        << QStringLiteral("第 1 个字符处的引号没有配对");
    QTest::newRow("after Chinese characters") << QStringLiteral("数据 '文件") << qsizetype(3)
                                              << QStringLiteral("第 4 个字符处的引号没有配对");
    // Characters, not UTF-16 units: an emoji before the quote counts once.
    QTest::newRow("after a character outside the BMP")
        << QStringLiteral("😀 'x") << qsizetype(3) << QStringLiteral("第 3 个字符处的引号没有配对");
}

void ArgumentsTest::unbalancedQuoteIsRefusedAtItsPosition() {
    QFETCH(QString, line);
    QFETCH(qsizetype, index);
    QFETCH(QString, message);
    const auto result = split_arguments(line);
    QVERIFY(!result.ok());
    QCOMPARE(result.error, message);
    QCOMPARE(result.quoteIndex, index);
    // Even words completed before the open quote, such as "a" in the first row, are withheld, so a
    // caller cannot run with half a line.
    QVERIFY(result.words.isEmpty());
}

// The same lines through /bin/sh's own word splitting, with expansion made impossible by
// lines that hold nothing it would expand.
void ArgumentsTest::agreesWithTheSystemShell_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("mixed quoting") << QStringLiteral("a 'b c' \"d \\\" e\" f\\ g '' \"\"");
    QTest::newRow("Chinese and escapes") << QStringLiteral("中文\\ 名 \"引 号\" '单 引'\\'");
    QTest::newRow("continuations") << QStringLiteral("x\\\ny \"p\\\nq\" \\\\");
    QTest::newRow("single quotes hide $ and backquotes")
        << QStringLiteral("'$HOME' '`id`' '$(ls)' a\\$b");
}

void ArgumentsTest::agreesWithTheSystemShell() {
    QFETCH(QString, line);
    QProcess shell;
    // The line is appended unquoted so that the shell splits it. printf repeats its format for
    // each argument and ends each with NUL, a byte no argument can hold, so blanks and empty words
    // come through exactly.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + line});
    QVERIFY(shell.waitForFinished(10000));
    QByteArray out = shell.readAllStandardOutput();
    QVERIFY(out.endsWith('\0'));
    // The last NUL ends a word and does not separate two; left in, it would add an empty word. For
    // the words a and '' the output a, NUL, NUL becomes a, NUL and splits into exactly two.
    out.chop(1);
    QStringList expected;
    for (const QByteArray &w : out.split('\0'))
        expected << QString::fromUtf8(w);
    QCOMPARE(split_arguments(line).words, expected);
}

void ArgumentsTest::quotedWordsSplitBackUnchanged_data() {
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain") << QStringList{"genes.txt", "-n", "5"};
    // The empty string has to be written as a pair of quotes, or it would vanish from the joined
    // line.
    QTest::newRow("spaces, quotes, Chinese")
        << QStringList{"my file", "it's", "\"q\"", QStringLiteral("中 文"), "", "a\\b", "$x"};
    // A line feed needs real quotes: a backslash before it would remove it when the line is split
    // again.
    QTest::newRow("newline and tab") << QStringList{"a\nb", "c\td"};
}

// Only the round trip is fixed, not the style of quoting, so join_arguments may change how it
// quotes as long as the words return.
void ArgumentsTest::quotedWordsSplitBackUnchanged() {
    QFETCH(QStringList, words);
    const QString line = join_arguments(words);
    const auto result = split_arguments(line);
    QVERIFY2(result.ok(), qPrintable(line));
    QCOMPARE(result.words, words);
}

QTEST_GUILESS_MAIN(ArgumentsTest)
#include "tst_arguments.moc"
