// Finding entries by name and by their Chinese descriptions, and the names nearest a mistyped
// word, on a small library whose rankings are worked out by hand.

#include "library/descriptionsearch.h"
#include "library/descriptionstore.h"
#include "library/recordstore.h"

#include <QTemporaryDir>
#include <QtTest>

using library::DescriptionSearch;

// Loads a small library made by hand into one DescriptionSearch and checks the order of its
// results, its suggestions for mistyped names and its summaries. The index is filled once in
// initTestCase() and only queried after that, so table rows do not influence each other. Expected
// lists are compared element by element, which makes each of them a ranking and not just a set.
// The last test uses a temporary store of its own and checks how entries are read from it.
class TestDescriptionSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void ranking_data();
    void ranking();
    void awkwardQueries_data();
    void awkwardQueries();
    void closestNames_data();
    void closestNames();
    void summaryIsTheFirstSentenceOfTheDescription();
    void entriesAreReadFromTheStoreInOnePass();

private:
    DescriptionSearch m_search;
};

void TestDescriptionSearch::initTestCase() {
    // The wording of these descriptions decides the expected rankings: changing a clause, its
    // length or its punctuation can reorder the rows of ranking_data().
    m_search.reset({
        {"time",
         QStringLiteral("用法：time\n说明：取得当前时间，即从纪元起经过的秒数。\n返回：整数。")},
        {"times", QStringLiteral("说明：取得本进程所用的 CPU 时间。")},
        {"localtime", QStringLiteral("说明：把纪元秒（默认当前时间）转换成本地时间的各个部分。")},
        {"Time::Piece", QStringLiteral("说明：让 localtime 返回时间对象。")},
        {"sort", QStringLiteral("说明：对列表排序，默认按字符串比较。\n另见：reverse")},
        {"reverse", QStringLiteral("说明：把列表倒过来。\n·和 sort 一起用可以从大到小排序。")},
        {"unlink", QStringLiteral("说明：删除一个或多个文件。")},
        {"move", QStringLiteral("说明：移动或改名文件；跨文件系统时会先复制再删除原文件。")},
        {"length", QStringLiteral("说明：字符串的长度。")},
        {"print", QStringLiteral("说明：输出列表。")},
        {"printf", QStringLiteral("说明：按格式输出。")},
        {"lc", QStringLiteral("说明：转成小写。")},
        {"print", QStringLiteral("a second entry of a name is not indexed twice")},
        {"nodescription", QString()},
    });
}

void TestDescriptionSearch::ranking_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArrayList>("expected");
    // The exact name leads, then the names that begin with the query in either letter case, the
    // shorter first, and last "localtime", which only holds it.
    QTest::newRow("exact, prefix, then a name that holds it")
        << "time" << QByteArrayList{"time", "times", "Time::Piece", "localtime"};
    QTest::newRow("other ASCII case: the same entries")
        << "TIME" << QByteArrayList{"time", "times", "Time::Piece", "localtime"};
    // The word is in sort's first sentence, but in reverse's description it appears only in the
    // "·" line after the summary.
    QTest::newRow("summary before the rest of a description")
        << QStringLiteral("排序") << QByteArrayList{"sort", "reverse"};
    // No name holds the query, so the summaries decide. The first clauses that hold it are 6, 15,
    // 18 and 24 characters long, in the order expected.
    QTest::newRow("summaries by the length of the first clause that holds it")
        << QStringLiteral("时间") << QByteArrayList{"time", "times", "Time::Piece", "localtime"};
    // unlink has the word in its first clause; move has it only after the "；", later in the same
    // sentence.
    QTest::newRow("first clause before the rest of the summary")
        << QStringLiteral("删除") << QByteArrayList{"unlink", "move"};
    // Neither summary holds the four characters in a row: other text stands between 删除 and 文件 in
    // both, so this works only if the parts may lie apart.
    QTest::newRow("words apart in the summary, in order")
        << QStringLiteral("删除文件") << QByteArrayList{"unlink", "move"};
    QTest::newRow("blanks around and inside")
        << QStringLiteral("  删除 文件 ") << QByteArrayList{"unlink", "move"};
    // The description spells it "CPU", so letter case is ignored in descriptions as well as in
    // names.
    QTest::newRow("an English word of a description") << "cpu" << QByteArrayList{"times"};
    // sort is found through its "另见" line, which lies outside the summary, and so comes after the
    // entry that bears the name.
    QTest::newRow("a name the library mentions is found under it too")
        << "reverse" << QByteArrayList{"reverse", "sort"};
    // unlink's summary holds both words, the other way round.
    QTest::newRow("words out of order are no match")
        << QStringLiteral("文件一个") << QByteArrayList{};
    // An empty description must not keep an entry from being found by its name.
    QTest::newRow("entry without a description, by name")
        << "nodesc" << QByteArrayList{"nodescription"};
}

void TestDescriptionSearch::ranking() {
    QFETCH(QString, query);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(m_search.search(query), expected);
}

void TestDescriptionSearch::awkwardQueries_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::newRow("empty") << QString() << QByteArrayList{};
    QTest::newRow("blanks") << "  \t " << QByteArrayList{};
    // Read as a regular expression this would match every entry; as plain text it occurs in none.
    // The bracket and the group below would not even be valid patterns.
    QTest::newRow("regex any") << ".*" << QByteArrayList{};
    QTest::newRow("regex bracket") << "[" << QByteArrayList{};
    QTest::newRow("regex group") << "(?" << QByteArrayList{};
    QTest::newRow("backslash") << "\\" << QByteArrayList{};
    QTest::newRow("plain text, not a pattern") << "cpu" << QByteArrayList{"times"};
    // Very long input must simply give no result, both here and in closest_names(), which compares
    // it with the names.
    QTest::newRow("1000 letters") << QString(1000, u'a') << QByteArrayList{};
    QTest::newRow("1000 Chinese characters") << QString(1000, QChar(0x6392)) << QByteArrayList{};
}

void TestDescriptionSearch::awkwardQueries() {
    QFETCH(QString, query);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(m_search.search(query), expected);
    // The same text as a mistyped word: no suggestion either.
    QVERIFY(m_search.closest_names(query.toUtf8()).isEmpty());
}

void TestDescriptionSearch::closestNames_data() {
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::newRow("swapped letters") << QByteArray("lenght") << QByteArrayList{"length"};
    // Swapping two letters gives "print"; "printf" needs a further letter, so it comes second.
    QTest::newRow("swap, then one more slip")
        << QByteArray("pirnt") << QByteArrayList{"print", "printf"};
    QTest::newRow("other case") << QByteArray("Lenght") << QByteArrayList{"length"};
    QTest::newRow("a letter missing") << QByteArray("sor") << QByteArrayList{"sort"};
    // A word that is itself a name gets no suggestion, although "printf" is only one letter away.
    QTest::newRow("a name the library has") << QByteArray("print") << QByteArrayList{};
    QTest::newRow("nothing near") << QByteArray("frobnicate") << QByteArrayList{};
}

void TestDescriptionSearch::closestNames() {
    QFETCH(QByteArray, word);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(m_search.closest_names(word), expected);
}

void TestDescriptionSearch::summaryIsTheFirstSentenceOfTheDescription() {
    // The usage line before "说明：" is skipped, and the summary ends with the first "。", which it
    // keeps.
    QCOMPARE(DescriptionSearch::summary_of(
                 QStringLiteral("用法：sort LIST\n说明：对列表排序。默认按字符串。\n返回：列表。")),
             QStringLiteral("对列表排序。"));
    // Without a "说明：" line: the first line.
    QCOMPARE(DescriptionSearch::summary_of(QStringLiteral("\n转储数据\n更多")),
             QStringLiteral("转储数据"));
}

void TestDescriptionSearch::entriesAreReadFromTheStoreInOnePass() {
    // Declared before the store, so the store is destroyed before the directory and its file are
    // removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.edb"));
    QVERIFY(library::RecordStore::create(path));
    library::RecordStore store;
    QVERIFY(store.store_open(path));
    QVERIFY(library::add_description(store, "sort", "说明：对列表排序。\r\n·第二行"));
    QVERIFY(library::add_description(store, "other", "not in the tree"));
    QVERIFY(library::add_description(store, "sort", "a later record of the same name"));
    // Puts the store on the second record, at position 1, before the entries are read, so that the
    // last check can tell whether the reading moved it.
    store.store_first();
    QVERIFY(store.store_find([&] { return store.store_read(1) == "other"; }));
    const auto entries = library::entries_from_store(store, {"sort", "missing"});
    // One entry comes back for each name asked for, in that order: "other" is left out because
    // nobody asked, and "missing" gets an entry with an empty description.
    QCOMPARE(entries.size(), size_t(2));
    // Of the two records named "sort" the first counts, and its CR LF line ends come out as plain
    // LF.
    QCOMPARE(entries[0].description, QStringLiteral("说明：对列表排序。\n·第二行"));
    QVERIFY(entries[1].description.isEmpty());
    QCOMPARE(store.position(), 1); // the browser's record stays current
}

// No widget is used here, so the test runs on a plain core application and needs no display.
QTEST_GUILESS_MAIN(TestDescriptionSearch)
#include "tst_descriptionsearch.moc"
