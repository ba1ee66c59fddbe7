// The shipped function library, read back from the generated perl.edi and perl.edb with the
// program's own loader and store: every built-in the running perl lists in Pod::Functions is there
// under the category of its kind, every description is well formed and fits the description box,
// and every example runs and prints what its description says it prints.

#include "library/descriptionstore.h"
#include "library/functiontree.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"
#include "text/encoding.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using library::FunctionTree;
using library::RecordStore;

namespace {

const QByteArray kModuleCategory = QByteArrayLiteral("常用模块函数");
constexpr int kExampleTimeoutMs = 10000;
constexpr int kParallelExamples = 2;
constexpr int kMaxColumns = 90;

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

// Field labels in the order a description gives them; each may be absent unless listed as
// mandatory. An output block is either compared ("输出：") or only illustrative.
const QList<QByteArray> kFieldOrder = {"用法：", "说明：",         "返回：", "示例：",
                                       "输出：", "输出（示意）：", "注意：", "Windows：",
                                       "版本：", "另见：",         "插入："};
const QList<QByteArray> kMandatoryFields = {"用法：", "说明：", "示例：", "另见："};
// U+00B7, which GBK holds (the katakana middle dot it resembles is not in GBK).
const QByteArray kItemMark = QByteArrayLiteral("·");
const QList<QByteArray> kItemFields = {"说明：", "返回：", "注意："};

// Examples whose exit code is part of what they show.
const QHash<QByteArray, int> &expectedExitCodes() {
    static const QHash<QByteArray, int> codes = {{"exit", 3}};
    return codes;
}

// Without fresh namespaces these would act on the machine itself (the tests may run as root).
const QSet<QByteArray> kUnsafeOutsideNamespaces = {"kill", "chroot", "chown", "setpriority",
                                                   "setpgrp"};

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

// Display columns as the description box shows them: a character beyond ASCII is full width.
int columns(const QString &line) {
    int width = 0;
    for (QChar c : line)
        width += c.unicode() < 0x80 ? 1 : (c.isLowSurrogate() ? 0 : 2);
    return width;
}

// The first character GBK cannot hold, or an empty string when every one fits in it.
QString firstNonGbk(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString one = text.mid(i, text.at(i).isHighSurrogate() ? 2 : 1);
        // GB18030 keeps GBK's one- and two-byte codes; its four-byte codes are what GBK lacks.
        const QByteArray bytes = text::encodeGbk(one);
        if (bytes.size() > 2 || bytes.isEmpty() || text::decodeGbk(bytes) != one)
            return one;
    }
    return {};
}

struct Description {
    QList<QByteArray> lines; // without line ends
    QByteArray example;      // the code, indentation removed
    bool outputCompared = false;
    bool hasOutput = false;
    QByteArray output;
};

Description parseDescription(const QByteArray &text) {
    Description d;
    d.lines = text.split('\n');
    for (QByteArray &line : d.lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    QByteArray *block = nullptr;
    for (const QByteArray &line : std::as_const(d.lines)) {
        if (line == "示例：") {
            block = &d.example;
        } else if (line == "输出：" || line == "输出（示意）：") {
            d.hasOutput = true;
            d.outputCompared = line == "输出：";
            block = &d.output;
        } else if (block && line.startsWith("    ")) {
            *block += line.mid(4) + '\n';
        } else {
            block = nullptr;
        }
    }
    return d;
}

QByteArray fieldLabel(const QByteArray &line) {
    for (const QByteArray &label : kFieldOrder)
        if (line.startsWith(label))
            return label;
    return {};
}

struct ExampleRun {
    int exitCode = -1;
    bool timedOut = false;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestLibraryData : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void treeShape();
    void builtinPresent_data();
    void builtinPresent();
    void alsoPlacements_data();
    void alsoPlacements();
    void storeMatchesTree();
    void description_data();
    void description();
    void example_data();
    void example();
    void versionClaims();

private:
    void addNameRows();
    void runAllExamples();
    QStringList exampleCommand(const QString &script) const;
    QList<QByteArray> categoriesOf(const QByteArray &name) const;

    FunctionTree m_tree;
    RecordStore m_store;
    QMultiHash<QByteArray, int> m_leafIndex;         // leaf text -> item indexes
    QList<QPair<QByteArray, QByteArray>> m_builtins; // Pod::Functions name, its first kind
    QHash<QByteArray, Description> m_descriptions;   // by name
    QHash<QByteArray, ExampleRun> m_runs;            // by name
    bool m_namespaces = false;
    bool m_examplesRan = false;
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
    for (const QByteArray &name : m_leafIndex.uniqueKeys())
        if (library::lookup_description(m_store, name))
            m_descriptions.insert(
                name, parseDescription(m_store.store_read(RecordStore::kDescriptionField)));

    // %Type maps each function to its kinds, comma-joined; the first is the one it is filed under.
    int rc = 0;
    const QByteArray out =
        runPerl({QStringLiteral("-MPod::Functions"), QStringLiteral("-e"),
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

    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                exampleCommand(QString()).mid(0, 6) + QStringList{QStringLiteral("true")});
    m_namespaces = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                   probe.exitCode() == 0;
    if (!m_namespaces)
        qWarning("no pid/ipc/net namespaces here: examples that act on the machine are skipped");
}

QList<QByteArray> TestLibraryData::categoriesOf(const QByteArray &name) const {
    QList<QByteArray> categories;
    for (int item : m_leafIndex.values(name))
        categories.append(m_tree.tree_text(m_tree.tree_parent(item)));
    return categories;
}

// Categories are top-level items with children; entries are their children and nothing deeper.
// An entry may stand under several categories but only once under each, and its name is one
// completion word.
void TestLibraryData::treeShape() {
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
            for (char c : {' ', '\t', '#', '\r', '\n'})
                QVERIFY2(!text.contains(c), text.constData());
        }
    }
    for (const QByteArray &name : m_leafIndex.uniqueKeys()) {
        const QList<QByteArray> under = categoriesOf(name);
        QVERIFY2(QSet<QByteArray>(under.cbegin(), under.cend()).size() == under.size(),
                 ("twice under one category: " + name).constData());
    }
    for (const QByteArray &category : categoryOfKind())
        QVERIFY2(categories.contains(category), category.constData());
    QVERIFY(categories.contains(kModuleCategory));

    // The module functions are extras, never a copy of a built-in.
    QSet<QByteArray> builtinNames;
    for (const auto &b : std::as_const(m_builtins))
        builtinNames.insert(b.first);
    for (const QByteArray &name : m_leafIndex.uniqueKeys())
        if (categoriesOf(name).contains(kModuleCategory))
            QVERIFY2(!builtinNames.contains(name), name.constData());

    // leaf_names feeds the completion list: one word per item.
    const QList<QByteArray> words = library::leaf_names(m_tree).split(' ');
    QCOMPARE(words.size() - 1, m_leafIndex.size());
    QVERIFY(words.last().isEmpty());
}

void TestLibraryData::builtinPresent_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("kind");
    for (const auto &b : std::as_const(m_builtins))
        QTest::newRow(b.first.constData()) << b.first << b.second;
}

// Every built-in of the running perl stands under the category of its first kind.
void TestLibraryData::builtinPresent() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, kind);
    QVERIFY2(categoryOfKind().contains(kind), ("unknown kind " + kind).constData());
    QVERIFY2(m_leafIndex.contains(name), "missing");
    QVERIFY2(categoriesOf(name).contains(categoryOfKind().value(kind)),
             qPrintable(QString::fromUtf8(categoriesOf(name).join(' '))));
    QVERIFY(m_descriptions.contains(name));
}

void TestLibraryData::alsoPlacements_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QByteArray>("neighbour"); // an item it stands next to, or empty
    for (const char *name : {"each", "keys", "values"}) {
        QTest::addRow("%s array", name)
            << QByteArray(name) << QByteArray("数组函数") << QByteArray();
        QTest::addRow("%s hash", name)
            << QByteArray(name) << QByteArray("哈希函数") << QByteArray();
    }
    for (const char *name : {"read", "sysread", "syswrite", "sysseek"})
        QTest::newRow(name) << QByteArray(name) << QByteArray("输入输出函数") << QByteArray();
    QTest::newRow("endhostent") << QByteArray("endhostent") << QByteArray("网络信息")
                                << QByteArray("gethostent");
    QTest::newRow("endnetent") << QByteArray("endnetent") << QByteArray("网络信息")
                               << QByteArray("getnetent");
}

// Entries users look for in more than one place stand in each of them.
void TestLibraryData::alsoPlacements() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, category);
    QFETCH(QByteArray, neighbour);
    int item = -1;
    for (int i : m_leafIndex.values(name))
        if (m_tree.tree_text(m_tree.tree_parent(i)) == category)
            item = i;
    QVERIFY2(item >= 0, "not under that category");
    if (!neighbour.isEmpty()) {
        const auto isNeighbour = [&](int i) {
            return m_tree.tree_parent(i) == m_tree.tree_parent(item) &&
                   m_tree.tree_text(i) == neighbour;
        };
        QVERIFY2(isNeighbour(item - 1) || isNeighbour(item + 1), neighbour.constData());
    }
}

// One record per entry and no record that no item shows.
void TestLibraryData::storeMatchesTree() {
    QList<QByteArray> names;
    m_store.store_first();
    QVERIFY(!m_store.store_find([&] {
        names.append(m_store.store_read(RecordStore::kNameField));
        return false;
    }));
    const QSet<QByteArray> recordNames(names.cbegin(), names.cend());
    QCOMPARE(recordNames.size(), names.size());
    QCOMPARE(recordNames.size(), m_leafIndex.uniqueKeys().size());
    for (const QByteArray &name : std::as_const(names))
        QVERIFY2(m_leafIndex.contains(name), ("record without item: " + name).constData());
}

void TestLibraryData::addNameRows() {
    QTest::addColumn<QByteArray>("name");
    QList<QByteArray> names = m_leafIndex.uniqueKeys();
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : std::as_const(names))
        QTest::newRow(name.constData()) << name;
}

void TestLibraryData::description_data() {
    addNameRows();
}

// The fields a reader relies on, in their order, readable in a GBK script and in the description
// box, which does not wrap; every cross reference leads to an entry.
void TestLibraryData::description() {
    QFETCH(QByteArray, name);
    QVERIFY2(m_descriptions.contains(name), "no description");
    QVERIFY(library::lookup_description(m_store, name));
    const QByteArray text = m_store.store_read(RecordStore::kDescriptionField);
    QCOMPARE(text.count('\n'), text.count("\r\n"));
    QVERIFY2(!text.endsWith("\r\n"), "trailing line break");

    QString bad = firstNonGbk(QString::fromUtf8(name + '\n' + text));
    QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("not in GBK: ") + bad));

    const Description &d = m_descriptions[name];
    QList<QByteArray> labels;
    QByteArray current;
    for (const QByteArray &line : d.lines) {
        const QString shown = QString::fromUtf8(line);
        QVERIFY2(columns(shown) <= kMaxColumns, qPrintable(QStringLiteral("too wide: ") + shown));
        const QByteArray label = fieldLabel(line);
        if (!label.isEmpty()) {
            // Forms that do not fit one line take several usage lines.
            const bool moreUsage = label == "用法：" && current == label;
            QVERIFY2(moreUsage || labels.isEmpty() ||
                         kFieldOrder.indexOf(labels.last()) < kFieldOrder.indexOf(label),
                     qPrintable(QStringLiteral("out of order or repeated: ") + shown));
            labels.append(label);
            current = label;
        } else if (line.startsWith(kItemMark)) {
            // Explanations too long for one line go on as items, one per line.
            QVERIFY2(kItemFields.contains(current),
                     qPrintable(QStringLiteral("item outside a text field: ") + shown));
        } else {
            QVERIFY2(line.startsWith("    ") && (current == "示例：" || current.startsWith("输出")),
                     qPrintable(QStringLiteral("line of no field: ") + shown));
        }
    }
    // The first sentence of 说明 is the call tip under the caret, so it must end on its own line.
    for (const QByteArray &line : d.lines)
        if (line.startsWith("说明："))
            QVERIFY2(line.contains("。"), qPrintable(QStringLiteral("first sentence runs on: ") +
                                                     QString::fromUtf8(line)));
    for (const QByteArray &label : kMandatoryFields)
        QVERIFY2(labels.contains(label), qPrintable(QStringLiteral("missing ") + label));
    QVERIFY2(d.hasOutput, "missing 输出");
    QVERIFY2(!d.example.isEmpty(), "example without code");
    QVERIFY2(!d.example.contains("use utf8"), "a GBK script cannot say use utf8");

    for (const QByteArray &line : d.lines) {
        if (!line.startsWith("另见："))
            continue;
        const QStringList targets =
            QString::fromUtf8(line.mid(QByteArray("另见：").size())).split(QStringLiteral("、"));
        for (const QString &target : targets)
            QVERIFY2(m_leafIndex.contains(target.trimmed().toUtf8()),
                     qPrintable(QStringLiteral("另见 names no entry: ") + target));
    }
}

QStringList TestLibraryData::exampleCommand(const QString &script) const {
    // sh stays process 1 of the namespace, so the example is an ordinary process that signals
    // reach; loopback starts down in a new network namespace.
    return {QStringLiteral("--pid"),
            QStringLiteral("--fork"),
            QStringLiteral("--ipc"),
            QStringLiteral("--net"),
            QStringLiteral("--mount-proc"),
            QStringLiteral("--kill-child"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("ip link set lo up 2>/dev/null; \"$0\" \"$@\""),
            QStringLiteral("perl"),
            script};
}

// Runs every example, a few at a time, each in its own empty directory with standard input at its
// end; one that outlives its time is killed with everything it started.
void TestLibraryData::runAllExamples() {
    m_examplesRan = true;
    struct Job {
        QByteArray name;
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<QProcess> process;
        std::unique_ptr<QTimer> timer;
        bool timedOut = false;
    };
    QList<QByteArray> queue;
    for (auto it = m_descriptions.cbegin(); it != m_descriptions.cend(); ++it)
        if (!it->example.isEmpty() &&
            (m_namespaces || !kUnsafeOutsideNamespaces.contains(it.key())))
            queue.append(it.key());
    std::sort(queue.begin(), queue.end());

    std::vector<std::unique_ptr<Job>> running;
    QEventLoop loop;
    std::function<void()> startMore = [&] {
        while (!queue.isEmpty() && running.size() < kParallelExamples) {
            auto job = std::make_unique<Job>();
            job->name = queue.takeFirst();
            job->dir = std::make_unique<QTemporaryDir>();
            const QString script = job->dir->filePath(QStringLiteral("example.pl"));
            QFile file(script);
            if (!file.open(QIODevice::WriteOnly)) {
                m_runs[job->name].err = "cannot write the example";
                continue;
            }
            file.write("use strict;\nuse warnings;\n" + m_descriptions[job->name].example);
            file.close();
            const QString work = job->dir->filePath(QStringLiteral("work"));
            QDir().mkpath(work);

            job->process = std::make_unique<QProcess>();
            job->process->setWorkingDirectory(work);
            job->process->setStandardInputFile(QProcess::nullDevice());
            job->timer = std::make_unique<QTimer>();
            job->timer->setSingleShot(true);
            Job *raw = job.get();
            connect(job->timer.get(), &QTimer::timeout, job->process.get(), [raw] {
                raw->timedOut = true;
                raw->process->kill();
            });
            connect(job->process.get(), &QProcess::finished, &loop, [&, raw] {
                ExampleRun &run = m_runs[raw->name];
                run.timedOut = raw->timedOut;
                run.crashed = raw->process->exitStatus() != QProcess::NormalExit;
                run.exitCode = raw->process->exitCode();
                run.out = raw->process->readAllStandardOutput();
                run.err = raw->process->readAllStandardError();
                raw->timer->stop();
                // Deleting the process inside its own signal is unsafe: let the loop do it.
                for (auto it = running.begin(); it != running.end(); ++it) {
                    if (it->get() == raw) {
                        it->get()->process.release()->deleteLater();
                        running.erase(it);
                        break;
                    }
                }
                QTimer::singleShot(0, &loop, startMore);
            });
            if (m_namespaces)
                job->process->start(QStringLiteral("unshare"), exampleCommand(script));
            else
                job->process->start(QStringLiteral("perl"), {script});
            job->timer->start(kExampleTimeoutMs);
            running.push_back(std::move(job));
        }
        if (queue.isEmpty() && running.empty())
            loop.quit();
    };
    QTimer::singleShot(0, &loop, startMore);
    loop.exec();
}

void TestLibraryData::example_data() {
    addNameRows();
}

// Each example runs alone under strict and warnings, ends in time with its expected code, writes
// nothing to standard error and prints exactly its "输出：" block.
void TestLibraryData::example() {
    QFETCH(QByteArray, name);
    if (!m_namespaces && kUnsafeOutsideNamespaces.contains(name))
        QSKIP("acts on the machine itself without namespaces");
    if (!m_examplesRan)
        runAllExamples();
    QVERIFY2(m_runs.contains(name), "did not run");
    const ExampleRun &run = m_runs[name];
    const Description &d = m_descriptions[name];
    const QByteArray report =
        "--- example\n" + d.example + "--- stdout\n" + run.out + "--- stderr\n" + run.err;
    QVERIFY2(!run.timedOut, ("did not finish in time\n" + report).constData());
    QVERIFY2(!run.crashed, ("crashed\n" + report).constData());
    QVERIFY2(run.exitCode == expectedExitCodes().value(name, 0),
             (QByteArray::number(run.exitCode) + " is the wrong exit code\n" + report).constData());
    QVERIFY2(run.err.isEmpty(), ("wrote to standard error\n" + report).constData());
    QVERIFY2(!run.out.isEmpty(), ("printed nothing\n" + report).constData());
    if (d.outputCompared)
        QCOMPARE(QString::fromUtf8(run.out), QString::fromUtf8(d.output));
}

// Each "版本：" claim that a table of the installed perl can settle (the perl that first shipped a
// module at a version, the features a "use v5.NN" bundle switches on) is checked by
// data/tools/check-versions.pl.
void TestLibraryData::versionClaims() {
    const QDir source(qEnvironmentVariable("TARVOLEN_SOURCE_DIR") + QStringLiteral("/data"));
    QStringList args{source.filePath(QStringLiteral("tools/check-versions.pl"))};
    for (const QString &name :
         QDir(source.filePath(QStringLiteral("library"))).entryList({QStringLiteral("*.txt")}))
        args << source.filePath(QStringLiteral("library/") + name);
    QVERIFY2(args.size() > 1, qPrintable(source.path()));
    int exitCode = -1;
    const QByteArray report = runPerl(args, &exitCode);
    QVERIFY2(exitCode == 0, report.constData());
    QVERIFY2(!report.startsWith("0 claims"), report.constData());
}

QTEST_GUILESS_MAIN(TestLibraryData)
#include "tst_librarydata.moc"
