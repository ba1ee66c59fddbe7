// The shipped function library, read back from the generated perl.edi and perl.edb with the
// program's own loader and store: every built-in the running perl lists in Pod::Functions is there
// once, under the category of its kind, with a description whose example compiles.

#include "library/descriptionstore.h"
#include "library/functiontree.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using library::FunctionTree;
using library::RecordStore;

namespace {

const QByteArray kModuleCategory = QByteArrayLiteral("常用模块函数");

// The category each Pod::Functions kind is shipped under.
const QMap<QByteArray, QByteArray> &categoryOfKind() {
    static const QMap<QByteArray, QByteArray> map = {
        {"String", "字符串函数"},
        {"Regexp", "正则表达式与模式匹配"},
        {"Math", "数值函数"},
        {"ARRAY", "数组函数"},
        {"LIST", "列表函数"},
        {"HASH", "哈希函数"},
        {"I/O", "输入输出函数"},
        {"Binary", "二进制数据"},
        {"File", "文件与目录"},
        {"Flow", "流程控制"},
        {"Namespace", "作用域与命名空间"},
        {"Misc", "杂项"},
        {"Process", "进程与信号"},
        {"Modules", "模块"},
        {"Objects", "类与对象"},
        {"Socket", "套接字"},
        {"SysV", "System V 进程通信"},
        {"User", "用户与组"},
        {"Network", "网络信息"},
        {"Time", "时间"},
    };
    return map;
}

QByteArray runPerl(const QStringList &args, int *exitCode = nullptr) {
    QProcess perl;
    perl.setProcessChannelMode(QProcess::MergedChannels);
    perl.start(QStringLiteral("perl"), args);
    if (!perl.waitForFinished(60000)) {
        if (exitCode)
            *exitCode = -1;
        return "perl did not run: " + perl.errorString().toUtf8();
    }
    if (exitCode)
        *exitCode = perl.exitStatus() == QProcess::NormalExit ? perl.exitCode() : -1;
    return perl.readAll();
}

} // namespace

class TestLibraryData : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void categoriesHoldFunctionsOnly();
    void builtinListedOnce_data();
    void builtinListedOnce();
    void storeMatchesTree();
    void description_data();
    void description();

private:
    int leafCount(const QByteArray &name) const { return m_leafIndex.values(name).size(); }

    FunctionTree m_tree;
    RecordStore m_store;
    QMultiHash<QByteArray, int> m_leafIndex; // leaf text -> item index
    QList<QPair<QByteArray, QByteArray>> m_builtins; // Pod::Functions name, its first kind
    QTemporaryDir m_scratch;
};

void TestLibraryData::initTestCase() {
    const QString buildDir = qEnvironmentVariable("TARVOLEN_BUILD_DIR");
    QVERIFY2(!buildDir.isEmpty(), "TARVOLEN_BUILD_DIR is not set");

    QFile index(buildDir + QStringLiteral("/data/perl.edi"));
    QVERIFY2(index.open(QIODevice::ReadOnly), qPrintable(index.fileName()));
    library::read_tree_index(index.readAll(), m_tree);
    QVERIFY(m_tree.tree_count() > 0);
    for (int i = 0; i < m_tree.tree_count(); ++i)
        if (!m_tree.tree_has_children(i))
            m_leafIndex.insert(m_tree.tree_text(i), i);

    const QString storePath = buildDir + QStringLiteral("/data/perl.edb");
    QVERIFY2(m_store.store_open(storePath), qPrintable(m_store.lastError()));

    // %Type maps each function to its kinds, comma-joined; the first is the one it is filed under.
    int rc = 0;
    const QByteArray out = runPerl(
        {QStringLiteral("-MPod::Functions"), QStringLiteral("-e"),
         QStringLiteral("print qq{$_\\t$Type{$_}\\n} for sort keys %Type")},
        &rc);
    QVERIFY2(rc == 0, out.constData());
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        QCOMPARE(fields.size(), 2);
        m_builtins.append({fields[0], fields[1].split(',').first()});
    }
    QVERIFY2(m_builtins.size() > 200, "Pod::Functions listed too few functions");
    QVERIFY(m_scratch.isValid());
}

// Categories are top-level items with children; functions are their children and nothing deeper.
// Every function name is one completion word, unique, so that a lookup finds its own description.
void TestLibraryData::categoriesHoldFunctionsOnly() {
    QSet<QByteArray> categories;
    for (int i = 0; i < m_tree.tree_count(); ++i) {
        const QByteArray text = m_tree.tree_text(i);
        if (m_tree.tree_parent(i) == -1) {
            QVERIFY2(m_tree.tree_has_children(i), text.constData());
            QVERIFY(m_tree.isBold(i));
            QCOMPARE(m_tree.image(i), FunctionTree::kCategoryPicture);
            QVERIFY2(!categories.contains(text), text.constData());
            categories.insert(text);
        } else {
            QVERIFY2(!m_tree.tree_has_children(i), text.constData());
            QCOMPARE(m_tree.tree_parent(m_tree.tree_parent(i)), -1);
            QCOMPARE(m_tree.image(i), FunctionTree::kFunctionPicture);
            QVERIFY2(leafCount(text) == 1, ("duplicate function " + text).constData());
            for (char c : {' ', '\t', '#', '\r', '\n'})
                QVERIFY2(!text.contains(c), text.constData());
        }
    }

    QSet<QByteArray> expected(categoryOfKind().cbegin(), categoryOfKind().cend());
    expected.insert(kModuleCategory);
    QCOMPARE(categories, expected);

    // The module functions are extras, never a second copy of a built-in.
    QSet<QByteArray> builtinNames;
    for (const auto &b : std::as_const(m_builtins))
        builtinNames.insert(b.first);
    int modules = 0;
    for (int i = 0; i < m_tree.tree_count(); ++i) {
        if (m_tree.tree_parent(i) < 0 || m_tree.tree_text(m_tree.tree_parent(i)) != kModuleCategory)
            continue;
        ++modules;
        QVERIFY2(!builtinNames.contains(m_tree.tree_text(i)), m_tree.tree_text(i).constData());
    }
    QVERIFY(modules > 0);

    // leaf_names feeds the completion list: one word per function.
    const QList<QByteArray> words = library::leaf_names(m_tree).split(' ');
    QCOMPARE(words.size() - 1, m_leafIndex.size());
    QVERIFY(words.last().isEmpty());
}

void TestLibraryData::builtinListedOnce_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("kind");
    for (const auto &b : std::as_const(m_builtins))
        QTest::newRow(b.first.constData()) << b.first << b.second;
}

void TestLibraryData::builtinListedOnce() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, kind);
    QCOMPARE(leafCount(name), 1);
    const int item = m_leafIndex.value(name);
    QVERIFY2(categoryOfKind().contains(kind), ("unknown kind " + kind).constData());
    QCOMPARE(QString::fromUtf8(m_tree.tree_text(m_tree.tree_parent(item))),
             QString::fromUtf8(categoryOfKind().value(kind)));

    QVERIFY(library::lookup_description(m_store, name));
    QVERIFY(!m_store.store_read(RecordStore::kDescriptionField).trimmed().isEmpty());
}

// One record per function and no record that no function shows.
void TestLibraryData::storeMatchesTree() {
    QList<QByteArray> names;
    m_store.store_first();
    QVERIFY(!m_store.store_find([&] {
        names.append(m_store.store_read(RecordStore::kNameField));
        return false;
    }));
    QCOMPARE(names.size(), m_leafIndex.size());
    const QSet<QByteArray> recordNames(names.cbegin(), names.cend());
    QCOMPARE(recordNames.size(), names.size());
    for (const QByteArray &name : std::as_const(names))
        QVERIFY2(m_leafIndex.contains(name), ("record without item: " + name).constData());
}

void TestLibraryData::description_data() {
    QTest::addColumn<QByteArray>("name");
    for (int i = 0; i < m_tree.tree_count(); ++i)
        if (m_tree.tree_parent(i) >= 0)
            QTest::newRow(m_tree.tree_text(i).constData()) << m_tree.tree_text(i);
}

// Every description has its usage, purpose and result lines, CR LF line ends, and one example: a
// line "示例：" followed by code lines indented by four spaces, which must compile cleanly under
// strict and warnings.
void TestLibraryData::description() {
    QFETCH(QByteArray, name);
    QVERIFY(library::lookup_description(m_store, name));
    const QByteArray text = m_store.store_read(RecordStore::kDescriptionField);
    QCOMPARE(text.count('\n'), text.count("\r\n"));
    QVERIFY2(!text.endsWith("\r\n"), "trailing line break");

    const QList<QByteArray> lines = text.split('\n');
    QStringList missing;
    for (const char *head : {"用法：", "说明：", "返回："}) {
        bool found = false;
        for (const QByteArray &line : lines)
            found = found || line.startsWith(head);
        if (!found)
            missing << QString::fromUtf8(head);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));

    QByteArray code;
    int examples = 0;
    bool inExample = false;
    for (QByteArray line : lines) {
        line.chop(line.endsWith('\r') ? 1 : 0);
        if (line == "示例：") {
            ++examples;
            inExample = true;
        } else if (inExample && line.startsWith("    ")) {
            code += line.mid(4) + '\n';
        } else {
            inExample = false;
        }
    }
    QCOMPARE(examples, 1);
    QVERIFY2(!code.isEmpty(), "example without code");

    const QString path = m_scratch.filePath(QStringLiteral("example.pl"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(code);
    file.close();
    int rc = 0;
    const QByteArray out = runPerl(
        {QStringLiteral("-Mstrict"), QStringLiteral("-Mwarnings"), QStringLiteral("-c"), path},
        &rc);
    QVERIFY2(rc == 0 && out.trimmed() == QFile::encodeName(path) + " syntax OK",
             (code + "---\n" + out).constData());
}

QTEST_GUILESS_MAIN(TestLibraryData)
#include "tst_librarydata.moc"
