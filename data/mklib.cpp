// tarvolen_mklib <out-dir> <source>...: builds the shipped function library from its source texts
// with the program's own tree model, tree index writer and record store, so the files are exactly
// what the program itself would write.
//
// Source format (UTF-8), the sources read in the order given: "@category NAME" starts or reopens
// a top-level category; each following "@function NAME" ... "@end" block is a function in it, the
// lines between being its description. "@also NAME" files a function described in its own block
// elsewhere (any source) under this category as well: the tree shows it twice, the store holds
// one record. Outside blocks, blank lines are ignored and lines starting with "@@" are comments.
// A block without a 说明 line, an example or output label without its indented lines, or a "·"
// item that is not a whole statement is refused, naming the source and line.

#include "library/descriptionstore.h"
#include "library/functiontree.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct Entry {
    QByteArray name;
    QByteArray description;
};

struct Member {
    QByteArray name;
    QString where; // source line that filed it, for messages
    bool alsoFiled = false;
};

struct Category {
    QByteArray name;
    std::vector<Member> members;
};

struct Library {
    std::vector<Category> categories;
    std::vector<Entry> entries;
    QHash<QByteArray, QString> definedAt; // function name -> source line of its block
};

int fail(const QString &message) {
    std::fprintf(stderr, "tarvolen_mklib: %s\n", qPrintable(message));
    return 1;
}

bool storableName(const QByteArray &name) {
    return !name.isEmpty() && !name.contains('#') && !name.contains('\r') && !name.contains('\n');
}

// Each "·" item of a description is shown and read as a statement of its own, so a sentence
// broken over two items leaves a fragment that is false alone. An item is refused when the line
// before it stops mid-sentence or when it starts the way only a continuation does. Returns the
// offending item's index in body and the reason.
std::optional<std::pair<qsizetype, QString>> findBrokenItem(const QList<QByteArray> &body) {
    static const QString item = QStringLiteral("\u00B7");
    static const QStringList itemFields = {QStringLiteral("说明："), QStringLiteral("返回："),
                                           QStringLiteral("注意：")};
    static const QString statementEnds = QStringLiteral("。！？；：");
    static const QString closers = QStringLiteral("）」』”’)]\"'");
    // Chinese marks never open a statement; ASCII ones do in code (":std", "->"), so those
    // count only when what follows them is not code.
    static const QString leadingMarks = QStringLiteral("，。、；：！？）」』》”’");
    static const QString asciiLeadingMarks = QStringLiteral(",.;:!?)]}");
    static const QStringList connectives = {QStringLiteral("或"),   QStringLiteral("否则"),
                                            QStringLiteral("以及"), QStringLiteral("及"),
                                            QStringLiteral("并且"), QStringLiteral("而"),
                                            QStringLiteral("则"),   QStringLiteral("等")};
    bool inItemField = false;
    QString previous;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QString line = QString::fromUtf8(body.at(i)).trimmed();
        const bool isItem = line.startsWith(item);
        if (!isItem) {
            inItemField = std::any_of(itemFields.begin(), itemFields.end(),
                                      [&](const QString &f) { return line.startsWith(f); });
            previous = line;
            continue;
        }
        if (!inItemField)
            return std::pair{i, QStringLiteral("item outside 说明、返回 or 注意")};
        const QString text = line.mid(1).trimmed();
        if (text.isEmpty())
            return std::pair{i, QStringLiteral("empty item")};
        const bool asciiMark =
            asciiLeadingMarks.contains(text.front()) &&
            (text.size() == 1 || text.at(1).isSpace() || text.at(1).unicode() >= 0x80);
        if (leadingMarks.contains(text.front()) || asciiMark)
            return std::pair{i, QStringLiteral("item starts with a punctuation mark")};
        for (const QString &c : connectives)
            if (text.startsWith(c))
                return std::pair{i,
                                 QStringLiteral("item starts with the continuation \"%1\"").arg(c)};
        qsizetype end = previous.size();
        while (end > 0 && closers.contains(previous.at(end - 1)))
            --end;
        if (end == 0 || !statementEnds.contains(previous.at(end - 1)))
            return std::pair{i, QStringLiteral("the line before does not end its statement "
                                               "(。！？；：), so this item continues it")};
        previous = line;
    }
    return std::nullopt;
}

// The fields the program and the data test rely on: a 说明 in every entry, and an example or
// output label followed by its indented lines (an output only after an example). Returns the
// offending line's index in body (-1 for the entry as a whole) and the reason.
std::optional<std::pair<qsizetype, QString>> findBrokenField(const QList<QByteArray> &body) {
    bool described = false;
    bool exampleSeen = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QByteArray &line = body.at(i);
        described = described || line.startsWith("说明：");
        const bool isExample = line == "示例：";
        const bool isOutput = line == "输出：" || line == "输出（示意）：";
        if (!isExample && !isOutput)
            continue;
        if (isOutput && !exampleSeen)
            return std::pair{i, QStringLiteral("output block without an example before it")};
        if (i + 1 >= body.size() || !body.at(i + 1).startsWith("    "))
            return std::pair{
                i, QStringLiteral("%1 block has no indented lines")
                       .arg(isExample ? QStringLiteral("example") : QStringLiteral("output"))};
        exampleSeen = exampleSeen || isExample;
    }
    if (!described)
        return std::pair{qsizetype(-1), QStringLiteral("entry has no 说明 field")};
    return std::nullopt;
}

// Reads one source into the library; an error message on a fault.
std::optional<QString> readSource(const QString &sourcePath, Library &library) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(sourcePath, source.errorString());
    QList<QByteArray> lines = source.readAll().split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);

    // A category is per source: a source starts outside any category.
    Category *category = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const QString where = QStringLiteral("%1:%2").arg(sourcePath).arg(i + 1);
        if (line.trimmed().isEmpty() || line.startsWith("@@"))
            continue;
        if (line.startsWith("@category ")) {
            const QByteArray name = line.mid(10).trimmed();
            if (!storableName(name))
                return where + QStringLiteral(": bad category name");
            category = nullptr;
            for (Category &c : library.categories)
                if (c.name == name)
                    category = &c;
            if (!category)
                category = &library.categories.emplace_back(Category{name, {}});
            continue;
        }
        const bool isFunction = line.startsWith("@function ");
        const bool isAlso = line.startsWith("@also ");
        if (!isFunction && !isAlso)
            return where + QStringLiteral(": expected @category, @function, @also or @@");
        const QByteArray name = line.mid(isFunction ? 10 : 6).trimmed();
        if (!category)
            return where +
                   QStringLiteral(": %1 before any @category")
                       .arg(isFunction ? QStringLiteral("@function") : QStringLiteral("@also"));
        if (!storableName(name))
            return where + QStringLiteral(": bad function name");
        for (const Member &m : category->members)
            if (m.name == name)
                return where + QStringLiteral(": %1 is already under %2 (%3)")
                                   .arg(QString::fromUtf8(name), QString::fromUtf8(category->name),
                                        m.where);
        category->members.push_back({name, where, isAlso});
        if (isAlso)
            continue;

        if (library.definedAt.contains(name))
            return where + QStringLiteral(": %1 is already described at %2")
                               .arg(QString::fromUtf8(name), library.definedAt.value(name));
        library.definedAt.insert(name, where);
        QList<QByteArray> body;
        for (++i; i < lines.size() && lines[i] != "@end"; ++i)
            body.append(lines[i]);
        if (i >= lines.size())
            return where +
                   QStringLiteral(": @function %1 has no @end").arg(QString::fromUtf8(name));
        if (const auto broken = findBrokenField(body))
            return broken->first < 0 ? where + QStringLiteral(": ") + broken->second
                                     : QStringLiteral("%1:%2: %3")
                                           .arg(sourcePath)
                                           .arg(i - body.size() + broken->first + 1)
                                           .arg(broken->second);
        if (const auto broken = findBrokenItem(body))
            return QStringLiteral("%1:%2: %3")
                .arg(sourcePath)
                .arg(i - body.size() + broken->first + 1)
                .arg(broken->second);
        library.entries.push_back({name, body.join("\r\n")});
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return fail(QStringLiteral("usage: tarvolen_mklib <out-dir> <source>..."));
    const QString outDir = QString::fromLocal8Bit(argv[1]);

    Library library;
    for (int a = 2; a < argc; ++a)
        if (const auto error = readSource(QString::fromLocal8Bit(argv[a]), library))
            return fail(*error);

    // An @also may name a block of a later source, so it is checked once everything is read.
    library::FunctionTree tree;
    for (const Category &c : library.categories) {
        const int category = tree.tree_add(-1, c.name);
        for (const Member &m : c.members) {
            if (m.alsoFiled && !library.definedAt.contains(m.name))
                return fail(
                    m.where +
                    QStringLiteral(": @also %1 names no @function").arg(QString::fromUtf8(m.name)));
            tree.tree_add(category, m.name);
        }
    }

    if (!QDir().mkpath(outDir))
        return fail(QStringLiteral("cannot create %1").arg(outDir));

    QSaveFile index(outDir + QStringLiteral("/perl.edi"));
    const QByteArray indexBytes = library::write_tree_index(tree);
    if (!index.open(QIODevice::WriteOnly) || index.write(indexBytes) != indexBytes.size() ||
        !index.commit())
        return fail(QStringLiteral("%1: %2").arg(index.fileName(), index.errorString()));

    // Built under a temporary name and renamed, so a failed run leaves no half store behind.
    const QString storePath = outDir + QStringLiteral("/perl.edb");
    const QString buildPath = storePath + QStringLiteral(".new");
    QFile::remove(buildPath);
    QString error;
    if (!library::RecordStore::create(buildPath, &error))
        return fail(QStringLiteral("%1: %2").arg(buildPath, error));
    {
        library::RecordStore store;
        if (!store.store_open(buildPath) || !store.begin_batch())
            return fail(QStringLiteral("%1: %2").arg(buildPath, store.lastError()));
        for (const Entry &e : library.entries)
            if (!library::add_description(store, e.name, e.description))
                return fail(QStringLiteral("%1: %2").arg(buildPath, store.lastError()));
        if (!store.commit_batch())
            return fail(QStringLiteral("%1: %2").arg(buildPath, store.lastError()));
    }
    QFile::remove(storePath);
    if (!QFile::rename(buildPath, storePath))
        return fail(QStringLiteral("cannot rename %1 to %2").arg(buildPath, storePath));
    std::printf("tarvolen_mklib: %d items, %zu descriptions\n", tree.tree_count(),
                library.entries.size());
    return 0;
}
