// The record store on SQLite and the description procedures built on it.

#include "library/descriptionstore.h"
#include "library/recordstore.h"

#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using library::RecordStore;
using library::UpdateResult;

using Records = QList<QPair<QByteArray, QByteArray>>;
Q_DECLARE_METATYPE(Records)

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, since opening with WriteOnly truncates. A failed check returns from
// this helper but not from its caller: the test is marked as failed while the calling function
// runs on.
void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Offset in the file of the first byte of the descriptions table's root page.
qint64 tablePageOffset(const QString &path) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                       "sqlite_master WHERE name = 'descriptions'",
                       -1, &stmt, nullptr);
    // Stays -1 when the file has no such table or cannot be read. SQLite numbers pages from 1, so
    // root page 2 with 4096-byte pages gives (2 - 1) * 4096 = 4096. Page 1 belongs to the schema,
    // so a table found here has an offset above 0, which is what callers test.
    qint64 offset = -1;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        offset = (sqlite3_column_int64(stmt, 0) - 1) * sqlite3_column_int64(stmt, 1);
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return offset;
}

// Gives the last record of a one-page table the key of the first (keys 1, 2, 1): the b-tree is out
// of order, as on a damaged disk. Every page still parses, so only a structure check notices.
void damageKeyOrder(const QString &path) {
    QByteArray bytes = readAll(path);
    const qint64 page = tablePageOffset(path);
    QVERIFY(page > 0);
    // A table that has outgrown one page has an interior page as its root, and the cell layout
    // used below would not apply. Keep the records of the calling test few and short.
    QCOMPARE(bytes[page], char(0x0D)); // a leaf page of a table
    // The page header holds the cell count as a big-endian 16-bit number in bytes 3 and 4.
    const int cells = (uchar(bytes[page + 3]) << 8) | uchar(bytes[page + 4]);
    QVERIFY(cells >= 2);
    // The 8-byte leaf header is followed by two-byte cell pointers in key order. With three cells
    // the last pointer is at page + 8 + 2 * 2 = page + 12.
    const qint64 lastCellPointer = page + 8 + 2 * (cells - 1);
    // The pointer counts from the start of the page, not of the file, hence page + cell below.
    const int cell = (uchar(bytes[lastCellPointer]) << 8) | uchar(bytes[lastCellPointer + 1]);
    // A small cell: one byte of payload size, then the key as a one-byte varint.
    QVERIFY(uchar(bytes[page + cell]) < 0x80 && uchar(bytes[page + cell + 1]) < 0x80);
    bytes[page + cell + 1] = 1;
    writeAll(path, bytes);
}

// Makes the table's page an unknown kind of page: the schema still reads, every scan fails.
void damageTablePage(const QString &path) {
    QByteArray bytes = readAll(path);
    const qint64 page = tablePageOffset(path);
    QVERIFY(page > 0);
    // Changes just the type byte of the page. The schema is on page 1 and stays intact, so the
    // failure comes when the table itself is read.
    bytes[page] = char(0xFF);
    writeAll(path, bytes);
}

// Counts through Linux's /proc, so the result is useful as a difference between two calls.
// QDir::System adds the entries that are not regular files, such as sockets and pipes.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

// Each test, and each row of a data-driven test, works on a store file in its own temporary
// directory. Changes go through m_store and the library procedures; onDisk() then reads the file
// over a separate connection, so a change that exists just in the store's memory does not pass.
class RecordStoreTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lookup_data();
    void lookup();
    void findTestsFromTheCurrentRecordAndStaysPutOnFailure();
    void findAtTheEndTestsNothing();
    void emptyStore();
    void addMakesTheNewRecordCurrentAndReachesTheFileAtOnce();
    void updateFallsBackToTheFirstRecordThenAdds();
    void missingFileIsNeverCreated();
    void unusableFile_data();
    void unusableFile();
    void lockedFileFailsWithoutLosingRecords();
    void damagedStoreIsRefusedAndLeftUntouched();
    void failedOpensLeakNoDescriptor();
    void failedAddLeavesNoHalfRecord();

private:
    // A new store at path() holding records, opened in m_store.
    void makeStore(const Records &records);
    // Names the file without creating it. After init() nothing exists there until a test or
    // makeStore() puts it there.
    QString path() const { return m_dir->filePath(QStringLiteral("perl.edb")); }
    Records onDisk() const;

    // Declared before m_store so that it is destroyed after it, the same order cleanup() follows.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordStore> m_store;
};

void RecordStoreTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<RecordStore>();
}

void RecordStoreTest::cleanup() {
    // The store goes before the directory, so the file is not removed under a store still using
    // it.
    m_store.reset();
    m_dir.reset();
}

void RecordStoreTest::makeStore(const Records &records) {
    QString error;
    QVERIFY2(RecordStore::create(path(), &error), qPrintable(error));
    QVERIFY(m_store->store_open(path()));
    for (const auto &[name, description] : records)
        QVERIFY(library::add_description(*m_store, name, description));
    // Adding leaves the cursor on the last record added; a fresh open puts it back at position 0,
    // where the tests expect to start.
    QVERIFY(m_store->store_open(path())); // as the program finds it at start-up
}

// What a second connection sees in the file, in store order.
Records RecordStoreTest::onDisk() const {
    Records records;
    sqlite3 *db = nullptr;
    // Read-only, so that looking at the file can neither create nor change it. If the open or the
    // query fails, stmt stays null and the result is an empty list.
    sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, description FROM descriptions ORDER BY id", -1, &stmt,
                       nullptr);
    // The text pointers are valid until the next step, so the bytes are copied here. The copy ends
    // at the first NUL, and an SQL NULL becomes an empty array.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        records.append({QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
                        QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)))});
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return records;
}

void RecordStoreTest::lookup_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("description");
    QTest::newRow("close") << QByteArray("close") << true << 1 << QByteArray("B");
    // For a miss, position and description are those of the record that was current before the
    // lookup, here the first.
    QTest::newRow("Close: case matters") << QByteArray("Close") << false << 0 << QByteArray("A");
    QTest::newRow("two records, first wins")
        << QByteArray("dup") << true << 2 << QByteArray("first");
    QTest::newRow("Chinese name") << QByteArray("长度") << true << 4 << QByteArray("多行\r\n说明");
    QTest::newRow("empty key matches no named record")
        << QByteArray() << false << 0 << QByteArray("A");
}

void RecordStoreTest::lookup() {
    QFETCH(QByteArray, key);
    QFETCH(bool, found);
    QFETCH(int, position);
    QFETCH(QByteArray, description);
    // Positions count from 0 in this order: open 0, close 1, the two dup records 2 and 3, and the
    // Chinese name 4.
    makeStore({{"open", "A"},
               {"close", "B"},
               {"dup", "first"},
               {"dup", "second"},
               {"长度", "多行\r\n说明"}});
    QCOMPARE(library::lookup_description(*m_store, key), found);
    QCOMPARE(m_store->position(), position);
    QCOMPARE(m_store->store_read(RecordStore::kDescriptionField), description);
    // Skipped for a miss, where the update would add a record instead. For dup, the change has to
    // land on position 2, the record the lookup stopped at.
    if (found) // an update after a lookup changes the record found
        QCOMPARE(library::update_description(*m_store, key, "new"), UpdateResult::Updated);
    if (found)
        QCOMPARE(onDisk().at(position).second, QByteArray("new"));
}

void RecordStoreTest::findTestsFromTheCurrentRecordAndStaysPutOnFailure() {
    makeStore({{"a", "1"}, {"b", "2"}, {"a", "3"}});
    QVERIFY(library::lookup_description(*m_store, "b"));
    QList<int> tested;
    // store_find makes each candidate the current record before calling the test, which is why the
    // test can use position() and store_read().
    auto isA = [&] {
        tested << m_store->position();
        return m_store->store_read(RecordStore::kNameField) == "a";
    };
    QVERIFY(m_store->store_find(isA)); // from b onwards: the second "a"
    QCOMPARE(tested, QList<int>({1, 2}));
    QCOMPARE(m_store->store_read(RecordStore::kDescriptionField), QByteArray("3"));
    tested.clear();
    // The search starts at position 2, the last record, and does not wrap round to 0 and 1. The
    // cursor ends where it began.
    QVERIFY(!m_store->store_find([&] {
        tested << m_store->position();
        return false;
    }));
    QCOMPARE(tested, QList<int>({2}));
    QCOMPARE(m_store->position(), 2);
}

void RecordStoreTest::findAtTheEndTestsNothing() {
    makeStore({});
    int tests = 0;
    // With no records, position 0 is already the end. The test would accept anything, so a single
    // call would show up in both the result and the counter.
    QVERIFY(!m_store->store_find([&] {
        ++tests;
        return true;
    }));
    QCOMPARE(tests, 0);
    QCOMPARE(m_store->position(), 0);
}

void RecordStoreTest::emptyStore() {
    makeStore({});
    QVERIFY(!library::lookup_description(*m_store, "open"));
    QCOMPARE(m_store->store_read(RecordStore::kNameField), QByteArray());
    QVERIFY(!m_store->store_write(RecordStore::kDescriptionField, "x")); // at the end: nothing
    QVERIFY(library::add_description(*m_store, "open", "A"));
    QCOMPARE(m_store->position(), 0);
    QCOMPARE(onDisk(), Records({{"open", "A"}}));
}

void RecordStoreTest::addMakesTheNewRecordCurrentAndReachesTheFileAtOnce() {
    makeStore({{"open", "A"}, {"close", "B"}});
    QVERIFY(library::lookup_description(*m_store, "open"));
    QVERIFY(library::add_description(*m_store, "open", "again")); // names need not be unique
    // The cursor was on record 0 of two; the new record still goes to the end, at position 2.
    QCOMPARE(m_store->position(), 2);
    QCOMPARE(m_store->store_read(RecordStore::kDescriptionField), QByteArray("again"));
    QVERIFY(library::add_description(*m_store, "new", "C"));
    // m_store is still open here, so the second connection can see these records because each add
    // has already been committed.
    QCOMPARE(onDisk(), Records({{"open", "A"}, {"close", "B"}, {"open", "again"}, {"new", "C"}}));
    QVERIFY(library::lookup_description(*m_store, "new"));
    QCOMPARE(m_store->position(), 3);
    // The cursor is on position 3, and "open" exists at 0 and 2. Finding 0 shows that a lookup
    // starts from the first record, unlike store_find.
    QVERIFY(library::lookup_description(*m_store, "open"));
    QCOMPARE(m_store->position(), 0);
    // Store order survives a reopen.
    RecordStore again;
    QVERIFY(again.store_open(path()));
    QCOMPARE(again.recordCount(), 4);
    QVERIFY(library::lookup_description(again, "new"));
    QCOMPARE(again.store_read(RecordStore::kDescriptionField), QByteArray("C"));
}

void RecordStoreTest::updateFallsBackToTheFirstRecordThenAdds() {
    makeStore({{"g", "old g"}, {"h", "old h"}});
    QVERIFY(library::lookup_description(*m_store, "g"));
    QVERIFY(library::add_description(*m_store, "new", "N")); // the cursor is now past g
    // The cursor is at 2 and g is at 0, so a search from the cursor alone would miss it and add a
    // second g.
    QCOMPARE(library::update_description(*m_store, "g", "new g"), UpdateResult::Updated);
    QCOMPARE(m_store->position(), 0);
    QCOMPARE(library::update_description(*m_store, "nothing", "D"), UpdateResult::Added);
    QCOMPARE(onDisk(), Records({{"g", "new g"}, {"h", "old h"}, {"new", "N"}, {"nothing", "D"}}));
}

void RecordStoreTest::missingFileIsNeverCreated() {
    QVERIFY(!m_store->store_open(path()));
    QVERIFY(!m_store->isOpen());
    QVERIFY(!library::lookup_description(*m_store, "open"));
    QVERIFY(!library::add_description(*m_store, "open", "A"));
    // NoStore tells a store that is not open apart from Failed, which an open store gives when the
    // write is refused.
    QCOMPARE(library::update_description(*m_store, "open", "A"), UpdateResult::NoStore);
    QCOMPARE(m_store->store_read(RecordStore::kDescriptionField), QByteArray());
    // Checked last so that it covers the refused add and update as well as the open.
    QVERIFY(!QFile::exists(path()));
}

void RecordStoreTest::unusableFile_data() {
    QTest::addColumn<QByteArray>("sql");     // run on a new SQLite file, when content is empty
    QTest::addColumn<QByteArray>("content"); // raw bytes of the file otherwise
    QTest::newRow("not SQLite") << QByteArray() << QByteArray("this is not a database\r\n");
    // The explicit length keeps the NUL that follows the 15 visible characters; without it the
    // array would end there. 18 bytes are well short of SQLite's 100-byte header.
    QTest::newRow("truncated SQLite header")
        << QByteArray() << QByteArray("SQLite format 3\0\x10", 18);
    // SQLite itself accepts a file of zero bytes as an empty database, so the refusal has to come
    // from the missing table.
    QTest::newRow("empty file") << QByteArray() << QByteArray("");
    QTest::newRow("SQLite without the table")
        << QByteArray("CREATE TABLE other(x)") << QByteArray();
    QTest::newRow("table without the columns")
        << QByteArray("CREATE TABLE descriptions(id INTEGER PRIMARY KEY, title TEXT)")
        << QByteArray();
    // Store order is the order of id. Text keys would sort "10" before "9", so order of adding
    // would be lost.
    QTest::newRow("key that is not an integer")
        << QByteArray("CREATE TABLE descriptions(id TEXT PRIMARY KEY, name TEXT, description TEXT)")
        << QByteArray();
    // Opening used to run this query for ever.
    QTest::newRow("view over an endless query")
        << QByteArray("CREATE VIEW descriptions AS WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL "
                      "SELECT id + 1 FROM n) SELECT id, 'x' AS name, 'y' AS description FROM n")
        << QByteArray();
    // The columns are all as expected, yet saving one description would delete every record.
    QTest::newRow("trigger that runs on every save")
        << QByteArray("CREATE TABLE descriptions(id INTEGER PRIMARY KEY, name TEXT, description "
                      "TEXT); CREATE TRIGGER t AFTER UPDATE ON descriptions BEGIN DELETE FROM "
                      "descriptions; END")
        << QByteArray();
}

void RecordStoreTest::unusableFile() {
    QFETCH(QByteArray, sql);
    QFETCH(QByteArray, content);
    if (sql.isEmpty()) {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        // sqlite3_exec runs all statements in the string, which the trigger row needs: first the
        // table, then the trigger.
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    QVERIFY(!m_store->store_open(path()));
    QVERIFY(!m_store->isOpen());
    QVERIFY(!m_store->lastError().isEmpty());
    QVERIFY(!library::add_description(*m_store, "open", "A"));
    // Read after the refused add, so the comparison covers that call as well as the open.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before); // the user's file is left alone
}

void RecordStoreTest::lockedFileFailsWithoutLosingRecords() {
    makeStore({{"open", "A"}});
    m_store->setBusyTimeout(0); // the other writer keeps its lock; waiting proves nothing
    QVERIFY(library::lookup_description(*m_store, "open"));
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    // Holds the write lock until the ROLLBACK below, so both saves in between are refused.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY(!library::add_description(*m_store, "close", "B"));
    QVERIFY(!m_store->lastError().isEmpty());
    QCOMPARE(m_store->position(), 0); // a failed add leaves the cursor
    QCOMPARE(m_store->recordCount(), 1);
    QCOMPARE(library::update_description(*m_store, "open", "changed"), UpdateResult::Failed);
    // The lock has to be released before onDisk(), whose connection does not wait for one.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(onDisk(), Records({{"open", "A"}}));
    // Once the other writer is gone, the same save goes through.
    QCOMPARE(library::update_description(*m_store, "open", "changed"), UpdateResult::Updated);
    QCOMPARE(onDisk(), Records({{"open", "changed"}}));
}

void RecordStoreTest::damagedStoreIsRefusedAndLeftUntouched() {
    makeStore({{"a", "A"}, {"b", "B"}, {"c", "C"}});
    // Closed before the bytes change, since an open connection may go on using pages it has
    // cached.
    m_store->close();
    damageKeyOrder(path());
    const QByteArray damaged = readAll(path());
    // Opened, this file took an added description for record "a" and renamed it.
    QVERIFY(!m_store->store_open(path()));
    QVERIFY(!m_store->isOpen());
    QVERIFY2(m_store->lastError().contains(QStringLiteral("损坏")),
             qPrintable(m_store->lastError()));
    QVERIFY(!library::add_description(*m_store, "new", "N"));
    // Neither the refused open nor the refused add may change a byte, not even to repair the file.
    QCOMPARE(readAll(path()), damaged);
}

void RecordStoreTest::failedOpensLeakNoDescriptor() {
    makeStore({{"a", "A"}, {"b", "B"}});
    m_store->close();
    // This damage leaves a valid header and schema, so the open fails late, when a connection
    // already exists and has to be closed again.
    damageTablePage(path());
    const int before = openDescriptors();
    // One descriptor lost per attempt would raise the count by 200.
    for (int i = 0; i < 200; ++i)
        QVERIFY(!m_store->store_open(path()));
    QCOMPARE(openDescriptors(), before);
}

void RecordStoreTest::failedAddLeavesNoHalfRecord() {
    makeStore({{"open", "A"}});
    const Records before = onDisk();
    // A description that needs pages the file does not have yet, so the disk fills while it is
    // written; the limit is raised until the add fits, which crosses every point of failure.
    const QByteArray longDescription(20000, 'd');
    const qint64 size = QFileInfo(path()).size();
    int failures = 0;
    bool added = false;
    // Tries size, size + 1024, size + 2048 and so on, at most 64 limits. The 64 KiB range is over
    // three times the length of the description.
    for (qint64 limit = size; !added && limit < size + 64 * 1024; limit += 1024) {
        {
            // The inner block confines the limit to the add, so that the checks and the test's own
            // output run after it has ended.
            const FileSizeLimit full(static_cast<rlim_t>(limit));
            added = library::add_description(*m_store, "new", longDescription);
        }
        if (added)
            break;
        ++failures;
        QVERIFY(!m_store->lastError().isEmpty());
        // Every failed try has to leave the store as it was, because the next one continues on the
        // same open connection.
        QCOMPARE(m_store->recordCount(), 1);
        QCOMPARE(m_store->position(), 0);
        QCOMPARE(onDisk(), before);
    }
    QVERIFY(failures > 0); // the fixture did fill the disk
    QVERIFY(added);
    QCOMPARE(onDisk(), Records({{"open", "A"}, {"new", longDescription}}));
    QVERIFY(library::lookup_description(*m_store, "new"));
    // Position 1, directly after "open", shows that the failed tries left no records in between.
    QCOMPARE(m_store->position(), 1);
}

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(RecordStoreTest)
#include "tst_recordstore.moc"
