// The library generator on small sources of its own: several sources read in the order given, a
// category reopened by a later source, an entry filed under a second category with @also (twice
// in the tree, once in the store), and the source faults it must refuse rather than build a
// library that silently lacks or doubles an entry.

#include "library/descriptionstore.h"
#include "library/functiontree.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using library::FunctionTree;
using library::RecordStore;

// Runs the library generator as a separate process on tiny sources written into a temporary
// directory, then checks what it leaves behind. For a good pair of sources the tree index and the
// record store are read back with the library's own loader and compared with literal expectations.
// For a bad source the exit code, the text on standard error and the absence of a store are
// checked. Both paths go through writeSource and runGenerator, which share the directory made by
// init, and the generator is found through TARVOLEN_BUILD_DIR.
class TestLibraryGenerator : public QObject {
    Q_OBJECT

private slots:
    void init();
    void sourcesMergeInOrder();
    void refusesFaultySource_data();
    void refusesFaultySource();

private:
    QString writeSource(const QString &name, const QByteArray &text);
    int runGenerator(const QStringList &sources, QByteArray *errors = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test function and again before every data row. Each row
// therefore starts without an "out" directory, and a perl.edb from an earlier run cannot upset the
// check that a refused source leaves none.
void TestLibraryGenerator::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The file is closed when the local QFile goes out of scope, so its content is on disk before the
// caller starts the generator.
QString TestLibraryGenerator::writeSource(const QString &name, const QByteArray &text) {
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

// Returns the generator's exit code, or -1 when it did not start, ran past 30 seconds or crashed.
// In the first two cases errors is left untouched.
int TestLibraryGenerator::runGenerator(const QStringList &sources, QByteArray *errors) {
    QProcess generator;
    // The output directory comes first and the sources follow in the caller's order, which the
    // merge test depends on.
    generator.start(qEnvironmentVariable("TARVOLEN_BUILD_DIR") +
                        QStringLiteral("/data/tarvolen_mklib"),
                    QStringList{m_dir->filePath(QStringLiteral("out"))} + sources);
    if (!generator.waitForFinished(30000))
        return -1;
    if (errors)
        *errors = generator.readAllStandardError();
    return generator.exitStatus() == QProcess::NormalExit ? generator.exitCode() : -1;
}

void TestLibraryGenerator::sourcesMergeInOrder() {
    // "@also each" comes before any block describes each; that block is in the second source, so
    // the reference can be resolved only once all sources are read.
    const QString first = writeSource(QStringLiteral("10-a.txt"), "@@ comment\n"
                                                                  "@category Hash\n"
                                                                  "@function delete\n"
                                                                  "用法：delete EXPR\n"
                                                                  "说明：删除。\n"
                                                                  "@end\n"
                                                                  "@also each\n");
    // This source uses CR LF where the first uses LF, and has a blank line inside a block, so both
    // line-end styles meet in one run.
    const QString second = writeSource(QStringLiteral("20-b.txt"), "@category Array\r\n"
                                                                   "@function each\r\n"
                                                                   "用法：each HASH\r\n"
                                                                   "\r\n"
                                                                   "说明：遍历。\r\n"
                                                                   "@end\r\n"
                                                                   "@category Hash\r\n"
                                                                   "@function exists\r\n"
                                                                   "说明：检查。\r\n"
                                                                   "@end\r\n");
    QByteArray errors;
    QCOMPARE(runGenerator({first, second}, &errors), 0);
    QVERIFY2(errors.isEmpty(), errors.constData());

    QFile index(m_dir->filePath(QStringLiteral("out/perl.edi")));
    QVERIFY(index.open(QIODevice::ReadOnly));
    FunctionTree tree;
    library::read_tree_index(index.readAll(), tree);
    // Each item becomes "parent index>text", with -1 for a category. Hash is item 0 and its three
    // entries are 1 to 3, so Array is item 4 and its entry reads "4>each".
    QStringList shape;
    for (int i = 0; i < tree.tree_count(); ++i)
        shape << QStringLiteral("%1>%2")
                     .arg(tree.tree_parent(i))
                     .arg(QString::fromUtf8(tree.tree_text(i)));
    // The reopened category keeps its place and gains the later entry; each shows twice.
    QCOMPARE(shape,
             QStringList({"-1>Hash", "0>delete", "0>each", "0>exists", "-1>Array", "4>each"}));

    RecordStore store;
    QVERIFY(store.store_open(m_dir->filePath(QStringLiteral("out/perl.edb"))));
    QStringList names;
    store.store_first();
    // Returning false keeps the search going, so the callback sees every record and the names pile
    // up.
    store.store_find([&] {
        names << QString::fromUtf8(store.store_read(RecordStore::kNameField));
        return false;
    });
    // The tree has four entries but the store three records, because both places of each share one
    // description.
    QCOMPARE(names, QStringList({"delete", "each", "exists"}));
    // The lookup must come before the read below, which takes the field from the record it found.
    QVERIFY(library::lookup_description(store, "each"));
    // Line ends become CR LF whatever the source used; blank lines inside a block stay.
    QCOMPARE(store.store_read(RecordStore::kDescriptionField),
             QByteArray("用法：each HASH\r\n\r\n说明：遍历。"));
}

// Each message is a fragment that must occur somewhere in standard error. Where a row includes
// "10-bad.txt:N:", N counts source lines from 1, and the file name must match the one
// refusesFaultySource writes.
void TestLibraryGenerator::refusesFaultySource_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("also names no block")
        << QByteArray("@category A\n@also ghost\n") << QByteArray("@also ghost names no @function");
    // The second block stands under another category, so the clash is over the description and not
    // over a repeated place in one category.
    QTest::newRow("described twice")
        << QByteArray(
               "@category A\n@function f\n说明：甲。\n@end\n@category B\n@function f\n@end\n")
        << QByteArray("f is already described at");
    QTest::newRow("twice under one category")
        << QByteArray("@category A\n@function f\n说明：甲。\n@end\n@also f\n")
        << QByteArray("f is already under A");
    QTest::newRow("entry before any category")
        << QByteArray("@function f\n@end\n") << QByteArray("@function before any @category");
    QTest::newRow("block without end")
        << QByteArray("@category A\n@function f\ntext\n") << QByteArray("@function f has no @end");
    QTest::newRow("stray line") << QByteArray("@category A\ntext\n")
                                << QByteArray("expected @category");
    QTest::newRow("name with #") << QByteArray("@category A\n@function a#b\n@end\n")
                                 << QByteArray("bad function name");
    QTest::newRow("entry without a description")
        << QByteArray("@category A\n@function f\n用法：f\n@end\n")
        << QByteArray("10-bad.txt:2: entry has no 说明 field");
    QTest::newRow("example label without code")
        << QByteArray("@category A\n@function f\n说明：甲。\n示例：\n输出：\n    1\n@end\n")
        << QByteArray("10-bad.txt:4: example block has no indented lines");
    QTest::newRow("output without an example")
        << QByteArray("@category A\n@function f\n说明：甲。\n输出：\n    1\n@end\n")
        << QByteArray("10-bad.txt:4: output block without an example");
    // A "·" item is read on its own, so half a sentence may not stand as one.
    QTest::newRow("item ends a sentence begun above")
        << QByteArray(
               "@category A\n@function f\n说明：甲。\n·省略参数时什么也不做，\n·返回假。\n@end\n")
        << QByteArray("10-bad.txt:5: the line before does not end its statement");
    // The line above ends with a full stop, so only the item's own opening comma can be at fault.
    QTest::newRow("item opens with a comma")
        << QByteArray("@category A\n@function f\n说明：甲。\n·，乙。\n@end\n")
        << QByteArray("10-bad.txt:4: item starts with a punctuation mark");
    QTest::newRow("item opens with a connective")
        << QByteArray("@category A\n@function f\n说明：甲。\n注意：乙。\n·或者用丙。\n@end\n")
        << QByteArray("10-bad.txt:5: item starts with the continuation");
    QTest::newRow("item after an example")
        << QByteArray("@category A\n@function f\n说明：甲。\n示例：\n    print 1;\n·乙。\n@end\n")
        << QByteArray("10-bad.txt:6: item outside");
}

// A faulty source names itself and the line, and no library is left behind.
void TestLibraryGenerator::refusesFaultySource() {
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, message);
    const QString path = writeSource(QStringLiteral("10-bad.txt"), source);
    QByteArray errors;
    // A generator that never ran also gives -1 here, but errors then stays empty and the message
    // check below fails.
    QVERIFY(runGenerator({path}, &errors) != 0);
    QVERIFY2(errors.contains(message), errors.constData());
    QVERIFY2(errors.contains("10-bad.txt:"), errors.constData());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("out/perl.edb"))));
}

// The guiless main sets up a core application without a display, which is enough for QProcess.
QTEST_GUILESS_MAIN(TestLibraryGenerator)
#include "tst_librarygenerator.moc"
