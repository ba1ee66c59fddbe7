// The tree model and the tree index file, without widgets.

#include "library/functiontree.h"
#include "library/treeindexfile.h"

#include <QRandomGenerator>
#include <QTest>

using library::FunctionTree;

namespace {

FunctionTree load(const QByteArray &bytes) {
    FunctionTree tree;
    library::read_tree_index(bytes, tree);
    return tree;
}

// "text:parent" for every item in index order, joined by blanks.
QString shape(const FunctionTree &tree) {
    QStringList items;
    for (int i = 0; i < tree.tree_count(); ++i)
        items << QStringLiteral("%1:%2")
                     .arg(QString::fromUtf8(tree.tree_text(i)))
                     .arg(tree.tree_parent(i));
    return items.join(QLatin1Char(' '));
}

const QByteArray kExample = "C#-1\r\nopen#0\r\nclose#0\r\nprint#-1\r\n";

} // namespace

class TreeIndexFileTest : public QObject {
    Q_OBJECT
private slots:
    void fourLineExample();
    void lines_data();
    void lines();
    void parentField_data();
    void parentField();
    void gbkNamesRoundTripByteForByte();
    void insertChildRenumbersFollowingLines();
    void deleteRenumbersFollowingLines();
    void indicesThatNameNoItem();
    void anyBytesLoadIntoAConsistentTree();
    void roundTripByteForByte_data();
    void roundTripByteForByte();
    void newItemsTakeTheFileEncoding();
    void linesInAnyOrderLoadAsAddedOneByOne();
};

void TreeIndexFileTest::fourLineExample() {
    const FunctionTree tree = load(kExample);
    QCOMPARE(shape(tree), QStringLiteral("C:-1 open:0 close:0 print:-1"));
    QVERIFY(tree.isBold(0));
    QCOMPARE(tree.image(0), FunctionTree::kCategoryPicture);
    QCOMPARE(tree.selectedImage(0), FunctionTree::kCategoryPicture);
    for (int i : {1, 2, 3}) {
        QVERIFY(!tree.isBold(i));
        QCOMPARE(tree.image(i), FunctionTree::kFunctionPicture);
        // Items are added with picture 0 for both; the rule after loading sets only the normal one.
        QCOMPARE(tree.selectedImage(i), FunctionTree::kCategoryPicture);
    }
    QCOMPARE(library::leaf_names(tree), QByteArray("open close print "));
    QCOMPARE(library::write_tree_index(tree), kExample);
}

void TreeIndexFileTest::lines_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("leafNames");
    QTest::newRow("missing or empty") << QByteArray() << QString() << QByteArray();
    QTest::newRow("last line without CR LF")
        << QByteArray("A#-1\r\nb#0") << "A:-1 b:0" << QByteArray("b ");
    QTest::newRow("LF-only line ends make one line")
        << QByteArray("A#-1\nB#0\nC#0\n") << "A:-1" << QByteArray("A ");
    QTest::newRow("third field ignored, parent from the second")
        << QByteArray("X#-1\r\na#b#3\r\n") << "X:-1 a:0" << QByteArray("a ");
    QTest::newRow("lines out of pre-order use the numbering so far")
        << QByteArray("A#-1\r\nB#-1\r\na1#0\r\nb1#1\r\n") << "A:-1 a1:0 b1:1 B:-1"
        << QByteArray("b1 B ");
    QTest::newRow("lines without a parent field are skipped")
        << QByteArray("A#-1\r\n\r\nnohash\r\nlast#\r\nb#0\r\n") << "A:-1 b:0" << QByteArray("b ");
    QTest::newRow("NUL ends the text")
        << QByteArray("A#-1\r\nb#0\0c#0\r\n", 16) << "A:-1 b:0" << QByteArray("b ");
    QTest::newRow("lone CR and LF stay in the text")
        << QByteArray("A\rx#-1\r\nB\ny#-1\r\n") << "A\rx:-1 B\ny:-1" << QByteArray("A\rx B\ny ");
    QTest::newRow("empty text contributes a lone space")
        << QByteArray("#-1\r\nA#-1\r\n") << ":-1 A:-1" << QByteArray(" A ");
    // 0xB0 0x23 is one double-byte character: its second byte is no field separator.
    QTest::newRow("separator inside a double-byte character")
        << QByteArray("\xB0\x23#-1\r\n") << QString() << QByteArray();
}

void TreeIndexFileTest::lines() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QFETCH(QByteArray, leafNames);
    const FunctionTree tree = load(file);
    if (QByteArray(QTest::currentDataTag()).startsWith("separator")) {
        QCOMPARE(tree.tree_count(), 1);
        QCOMPARE(tree.tree_parent(0), -1);
        QCOMPARE(library::write_tree_index(tree), file);
        return;
    }
    QCOMPARE(shape(tree), expected);
    QCOMPARE(library::leaf_names(tree), leafNames);
}

void TreeIndexFileTest::parentField_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("parent");
    // Three items are loaded before the one under test: A, B and C, all top-level.
    QTest::newRow("-1") << QByteArray("-1") << -1;
    QTest::newRow("-7") << QByteArray("-7") << -1;
    QTest::newRow("not less than the items so far") << QByteArray("3") << -1;
    QTest::newRow("letters") << QByteArray("abc") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("blank, 2, letter") << QByteArray(" 2x") << 2;
    QTest::newRow("plus sign") << QByteArray("+1") << 1;
    QTest::newRow("two signs") << QByteArray("--1") << 0;
    QTest::newRow("full-width digit") << QByteArray("\xA3\xB2") << 2;
    QTest::newRow("full-width minus and one") << QByteArray("\xA3\xAD\xA3\xB1") << -1;
    QTest::newRow("full-width blank then digit") << QByteArray("\xA1\xA1\xA3\xB1") << 1;
    QTest::newRow("30 digits") << QByteArray("123456789012345678901234567890") << -1;
    QTest::newRow("minus 30 digits") << QByteArray("-123456789012345678901234567890") << -1;
    QTest::newRow("leading zeros") << QByteArray("0000000000000000000000000000001") << 1;
    // Overflowed a 64-bit integer and came out as 1.
    QTest::newRow("just past 64 bits") << QByteArray("92233720368547758081") << -1;
    QTest::newRow("minus, just past 64 bits") << QByteArray("-92233720368547758081") << -1;
    QTest::newRow("just past int") << QByteArray("2147483649") << -1;
    QTest::newRow("UTF-8 full-width digit") << QByteArray("\xEF\xBC\x92") << 2;
}

void TreeIndexFileTest::parentField() {
    QFETCH(QByteArray, field);
    QFETCH(int, parent);
    const FunctionTree tree = load("A#-1\r\nB#-1\r\nC#-1\r\nX#" + field + "#\r\n");
    QCOMPARE(tree.tree_count(), 4);
    const int x = parent < 0 ? 3 : parent + 1;
    QCOMPARE(tree.tree_text(x), QByteArray("X"));
    QCOMPARE(tree.tree_parent(x), parent);
}

void TreeIndexFileTest::gbkNamesRoundTripByteForByte() {
    // 字符串函数 / 长度 in GBK, a user name with bytes that are not GBK, and one in GB18030's
    // four-byte range (the euro sign).
    const QByteArray file = "\xD7\xD6\xB7\xFB\xB4\xAE\xBA\xAF\xCA\xFD#-1\r\n"
                            "\xB3\xA4\xB6\xC8#0\r\n"
                            "\x80\xFF"
                            "x#-1\r\n"
                            "\x81\x30\x81\x30#-1\r\n";
    const FunctionTree tree = load(file);
    QCOMPARE(tree.tree_count(), 4);
    QCOMPARE(QString::fromUtf8(tree.tree_text(0)), QStringLiteral("字符串函数"));
    QCOMPARE(QString::fromUtf8(tree.tree_text(1)), QStringLiteral("长度"));
    QCOMPARE(tree.tree_parent(1), 0);
    QCOMPARE(library::write_tree_index(tree), file);
}

void TreeIndexFileTest::insertChildRenumbersFollowingLines() {
    FunctionTree tree = load("C#-1\r\nopen#0\r\nD#-1\r\nd1#2\r\nd2#2\r\n");
    tree.tree_add(1, "mode"); // a child of open, which precedes D and its children
    QCOMPARE(library::write_tree_index(tree),
             QByteArray("C#-1\r\nopen#0\r\nmode#1\r\nD#-1\r\nd1#3\r\nd2#3\r\n"));
    QCOMPARE(tree.tree_add(0, "close"), 3); // after the category's other descendants
    QCOMPARE(library::write_tree_index(tree),
             QByteArray("C#-1\r\nopen#0\r\nmode#1\r\nclose#0\r\nD#-1\r\nd1#4\r\nd2#4\r\n"));
    QCOMPARE(library::leaf_names(tree), QByteArray("mode close d1 d2 "));
}

void TreeIndexFileTest::deleteRenumbersFollowingLines() {
    FunctionTree tree = load("C#-1\r\nopen#0\r\nmode#1\r\nD#-1\r\nd1#3\r\n");
    tree.tree_delete(1); // open with its child
    QCOMPARE(shape(tree), QStringLiteral("C:-1 D:-1 d1:1"));
    QVERIFY(!tree.tree_has_children(0));
    QVERIFY(tree.isBold(0)); // the rule is not applied again
    tree.tree_delete(1);
    QCOMPARE(shape(tree), QStringLiteral("C:-1"));
}

void TreeIndexFileTest::indicesThatNameNoItem() {
    FunctionTree tree = load(kExample);
    for (int bad : {-1, -5, 4, 100}) {
        QCOMPARE(tree.tree_text(bad), QByteArray());
        QCOMPARE(tree.tree_parent(bad), -1);
        QVERIFY(!tree.tree_has_children(bad));
        tree.tree_delete(bad);
        tree.tree_set_bold(bad);
        tree.tree_set_image(bad, 0);
    }
    QCOMPARE(library::write_tree_index(tree), kExample);
    QCOMPARE(tree.tree_add(-5, "a", 1), 4);
    QCOMPARE(tree.tree_add(99, "b"), 5);
    QCOMPARE(tree.tree_parent(5), -1);
    QCOMPARE(tree.image(4), 1);
    QCOMPARE(tree.selectedImage(4), 1);
    QVERIFY(!tree.isBold(4));
}

void TreeIndexFileTest::anyBytesLoadIntoAConsistentTree() {
    // Random files built from the bytes that matter: separators, digits, signs, lead bytes, NUL.
    const QByteArray alphabet("#\r\n-+ 0123aZ\x81\xA3\xB1\xFF", 17);
    QRandomGenerator rng(20261215);
    for (int round = 0; round < 2000; ++round) {
        QByteArray file;
        const int length = rng.bounded(200);
        for (int i = 0; i < length; ++i)
            file += alphabet[rng.bounded(int(alphabet.size()))];
        const FunctionTree tree = load(file);
        for (int i = 0; i < tree.tree_count(); ++i) {
            const int parent = tree.tree_parent(i);
            QVERIFY(parent >= -1 && parent < i);
            QCOMPARE(tree.tree_has_children(i), tree.subtreeSize(i) > 1);
        }
        // What the program writes, it reads back as the same tree.
        const QByteArray written = library::write_tree_index(tree);
        if (library::leaf_names(tree).contains('#') || written.count("\r\n") != tree.tree_count())
            continue; // a text with "#" or CR LF cannot survive; the browser refuses such names
        QCOMPARE(library::write_tree_index(load(written)), written);
    }
}

void TreeIndexFileTest::roundTripByteForByte_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    // Names of an odd number of UTF-8 bytes used to lose their "#" to the GBK pair scan, and the
    // next save dropped them: 字符串 (9 bytes), 中 (3), ab中 (5), and 长度 (6).
    QTest::newRow("UTF-8, odd byte lengths")
        << QByteArray("\xE5\xAD\x97\xE7\xAC\xA6\xE4\xB8\xB2#-1\r\n\xE4\xB8\xAD#0\r\n"
                      "ab\xE4\xB8\xAD#0\r\n\xE9\x95\xBF\xE5\xBA\xA6#-1\r\n")
        << QStringLiteral("字符串:-1 中:0 ab中:0 长度:-1");
    QTest::newRow("GBK, lines without an item")
        << QByteArray("A#-1\r\n\r\n; \xD7\xA2\xCA\xCD\r\nb#0\r\nlast#\r\n")
        << QStringLiteral("A:-1 b:0");
    QTest::newRow("UTF-8, a last line without an item and without CR LF")
        << QByteArray("\xE4\xB8\xAD#-1\r\nx#0\r\nno item here") << QStringLiteral("中:-1 x:0");
    QTest::newRow("only lines without an item") << QByteArray("\r\n\r\nx") << QString();
}

void TreeIndexFileTest::roundTripByteForByte() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    FunctionTree tree;
    const library::TreeIndexFormat format = library::read_tree_index(file, tree);
    QCOMPARE(shape(tree), expected);
    QCOMPARE(library::write_tree_index(tree, format), file);
}

void TreeIndexFileTest::newItemsTakeTheFileEncoding() {
    const QByteArray changduUtf8 = QStringLiteral("长度").toUtf8();
    const QByteArray changduGbk("\xB3\xA4\xB6\xC8");
    // An ASCII file is GBK, like every file the program writes itself.
    FunctionTree ascii;
    const library::TreeIndexFormat asciiFormat = library::read_tree_index("C#-1\r\n", ascii);
    QCOMPARE(asciiFormat.encoding, text::Encoding::Gbk);
    ascii.tree_add(0, changduUtf8);
    QCOMPARE(library::write_tree_index(ascii, asciiFormat), "C#-1\r\n" + changduGbk + "#0\r\n");

    FunctionTree utf8;
    const QByteArray utf8File = QStringLiteral("分类#-1\r\n\r\nx#0\r\n").toUtf8();
    const library::TreeIndexFormat utf8Format = library::read_tree_index(utf8File, utf8);
    QCOMPARE(utf8Format.encoding, text::Encoding::Utf8);
    utf8.tree_add(0, changduUtf8);
    utf8.tree_delete(1); // x: the kept empty line stays before what is now item 1
    QCOMPARE(library::write_tree_index(utf8, utf8Format),
             QStringLiteral("分类#-1\r\n\r\n长度#0\r\n").toUtf8());
}

void TreeIndexFileTest::linesInAnyOrderLoadAsAddedOneByOne() {
    // The format's meaning: each line is tree_add with its parent field against the items so far.
    QRandomGenerator rng(20261216);
    // Small trees for odd shapes, and a few big enough that the loader's index splits its nodes
    // more than one level deep.
    for (int round = 0; round < 303; ++round) {
        FunctionTree expected;
        QByteArray file;
        const int items = round < 300 ? rng.bounded(1, 60) : 6000;
        for (int k = 0; k < items; ++k) {
            const int parent = rng.bounded(-2, k + 2);
            const QByteArray text = "i" + QByteArray::number(k);
            expected.tree_add(parent, text);
            file += text + '#' + QByteArray::number(parent) + "\r\n";
        }
        const FunctionTree tree = load(file);
        QCOMPARE(shape(tree), shape(expected));
        for (int i = 0; i < tree.tree_count(); ++i) {
            QCOMPARE(tree.subtreeSize(i), expected.subtreeSize(i));
            QCOMPARE(tree.rowOf(i), expected.rowOf(i));
            QCOMPARE(tree.childCount(i), expected.childCount(i));
            QCOMPARE(tree.indexOfId(tree.idOf(i)), i);
        }
        QCOMPARE(tree.childCount(-1), expected.childCount(-1));
    }
}

QTEST_GUILESS_MAIN(TreeIndexFileTest)
#include "tst_treeindexfile.moc"
