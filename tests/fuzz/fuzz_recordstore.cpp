// The record store on arbitrary files: opening never crashes or hangs; a refused file is left as
// it was; an accepted one takes a description whole and opens again with it.

#include "fuzzcheck.h"
#include "library/descriptionstore.h"
#include "library/recordstore.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <unistd.h>

namespace {

// Feeds arbitrary bytes to the record store as a file on disk and checks what opening and adding
// do to it. Each input starts from a clean path, is written out and opened; a refusal ends the run
// after checking that the file is unchanged, while an accepted store is read, given one record,
// closed and opened again. All helpers work on one path, which contains the process id so that
// parallel runs do not collide.
QString storePath() {
    static const QString path =
        QDir::tempPath() + QStringLiteral("/tarvolen-fuzz-%1.edb").arg(getpid());
    return path;
}

void removeStore() {
    // The empty suffix is the store itself; the others are SQLite's side files, which could
    // otherwise affect the next input.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(storePath() + QLatin1String(suffix));
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    removeStore();
    {
        // The inner block closes the file, and so flushes it, before the store opens it.
        QFile f(storePath());
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 0;
    }
    library::RecordStore store;
    store.setBusyTimeout(0);
    if (!store.store_open(storePath())) {
        FUZZ_CHECK(!store.lastError().isEmpty(), "a refused store says why");
        FUZZ_CHECK(readAll(storePath()) == bytes, "a refused store is left as it was");
        removeStore();
        return 0;
    }
    const int records = store.recordCount();
    // The cap of 8 bounds the time spent on an input with a huge record count.
    for (int i = 0; i < records && i < 8; ++i) {
        store.store_first();
        library::lookup_description(store, store.store_read(library::RecordStore::kNameField));
        store.store_read(library::RecordStore::kDescriptionField);
    }
    const bool added = library::add_description(store, "fuzz", "description");
    // A failed add must leave the count as it was.
    FUZZ_CHECK(store.recordCount() == records + (added ? 1 : 0), "an add is whole or nothing");
    store.close();
    if (added) {
        FUZZ_CHECK(store.store_open(storePath()), "a store that took a record opens again");
        FUZZ_CHECK(store.recordCount() == records + 1, "the added record is in the file");
        store.store_first();
        for (int i = 0; i < records; ++i)
            store.store_find([] { return false; });
        FUZZ_CHECK(library::lookup_description(store, "fuzz"), "the added record is found");
        store.close();
    }
    removeStore();
    return 0;
}
