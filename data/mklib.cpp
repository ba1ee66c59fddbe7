// tarvolen_mklib <functions.txt> <out-dir>: builds the shipped function library from its source
// text with the program's own tree model, tree index writer and record store, so the files are
// exactly what the program itself would write.
//
// Source format (UTF-8): "@category NAME" starts a top-level category; each following
// "@function NAME" ... "@end" block is a function in it, the lines between being its description.
// Outside blocks, blank lines are ignored and lines starting with "@@" are comments.

#include "library/descriptionstore.h"
#include "library/functiontree.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

struct Entry {
    QByteArray name;
    QByteArray description;
};

int fail(const QString &message) {
    std::fprintf(stderr, "tarvolen_mklib: %s\n", qPrintable(message));
    return 1;
}

bool storableName(const QByteArray &name) {
    return !name.isEmpty() && !name.contains('#') && !name.contains('\r') && !name.contains('\n');
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return fail(QStringLiteral("usage: tarvolen_mklib <functions.txt> <out-dir>"));
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString outDir = QString::fromLocal8Bit(argv[2]);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(sourcePath, source.errorString()));
    QList<QByteArray> lines = source.readAll().split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();

    library::FunctionTree tree;
    std::vector<Entry> entries;
    int category = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const QString where = QStringLiteral("%1:%2").arg(sourcePath).arg(i + 1);
        if (line.trimmed().isEmpty() || line.startsWith("@@"))
            continue;
        if (line.startsWith("@category ")) {
            const QByteArray name = line.mid(10).trimmed();
            if (!storableName(name))
                return fail(where + QStringLiteral(": bad category name"));
            category = tree.tree_add(-1, name);
        } else if (line.startsWith("@function ")) {
            const QByteArray name = line.mid(10).trimmed();
            if (category < 0)
                return fail(where + QStringLiteral(": @function before any @category"));
            if (!storableName(name))
                return fail(where + QStringLiteral(": bad function name"));
            QList<QByteArray> body;
            for (++i; i < lines.size(); ++i) {
                QByteArray text = lines[i];
                if (text.endsWith('\r'))
                    text.chop(1);
                if (text == "@end")
                    break;
                body.append(text);
            }
            if (i >= lines.size())
                return fail(
                    where +
                    QStringLiteral(": @function %1 has no @end").arg(QString::fromUtf8(name)));
            tree.tree_add(category, name);
            entries.push_back({name, body.join("\r\n")});
        } else {
            return fail(where + QStringLiteral(": expected @category, @function or @@"));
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
        for (const Entry &e : entries)
            if (!library::add_description(store, e.name, e.description))
                return fail(QStringLiteral("%1: %2").arg(buildPath, store.lastError()));
        if (!store.commit_batch())
            return fail(QStringLiteral("%1: %2").arg(buildPath, store.lastError()));
    }
    QFile::remove(storePath);
    if (!QFile::rename(buildPath, storePath))
        return fail(QStringLiteral("cannot rename %1 to %2").arg(buildPath, storePath));
    std::printf("tarvolen_mklib: %d items, %zu descriptions\n", tree.tree_count(), entries.size());
    return 0;
}
