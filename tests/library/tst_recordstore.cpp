// The record store on SQLite and the description procedures built on it.

#include "library/descriptionstore.h"
#include "library/recordstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using library::RecordStore;
using library::UpdateResult;

using Records = QList<QPair<QByteArray, QByteArray>>;
Q_DECLARE_METATYPE(Records)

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

private:
    // A new store at path() holding records, opened in m_store.
    void makeStore(const Records &records);
    QString path() const { return m_dir->filePath(QStringLiteral("perl.edb")); }
    Records onDisk() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordStore> m_store;
};

void RecordStoreTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<RecordStore>();
}

void RecordStoreTest::cleanup() {
    m_store.reset();
    m_dir.reset();
}

void RecordStoreTest::makeStore(const Records &records) {
    QString error;
    QVERIFY2(RecordStore::create(path(), &error), qPrintable(error));
    QVERIFY(m_store->store_open(path()));
    for (const auto &[name, description] : records)
        QVERIFY(library::add_description(*m_store, name, description));
    QVERIFY(m_store->store_open(path())); // as the program finds it at start-up
}

// What a second connection sees in the file, in store order.
Records RecordStoreTest::onDisk() const {
    Records records;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, description FROM descriptions ORDER BY id", -1, &stmt,
                       nullptr);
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
    makeStore({{"open", "A"},
               {"close", "B"},
               {"dup", "first"},
               {"dup", "second"},
               {"长度", "多行\r\n说明"}});
    QCOMPARE(library::lookup_description(*m_store, key), found);
    QCOMPARE(m_store->position(), position);
    QCOMPARE(m_store->store_read(RecordStore::kDescriptionField), description);
    if (found) // an update after a lookup changes the record found
        QCOMPARE(library::update_description(*m_store, key, "new"), UpdateResult::Updated);
    if (found)
        QCOMPARE(onDisk().at(position).second, QByteArray("new"));
}

void RecordStoreTest::findTestsFromTheCurrentRecordAndStaysPutOnFailure() {
    makeStore({{"a", "1"}, {"b", "2"}, {"a", "3"}});
    QVERIFY(library::lookup_description(*m_store, "b"));
    QList<int> tested;
    auto isA = [&] {
        tested << m_store->position();
        return m_store->store_read(RecordStore::kNameField) == "a";
    };
    QVERIFY(m_store->store_find(isA)); // from b onwards: the second "a"
    QCOMPARE(tested, QList<int>({1, 2}));
    QCOMPARE(m_store->store_read(RecordStore::kDescriptionField), QByteArray("3"));
    tested.clear();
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
    QCOMPARE(m_store->position(), 2);
    QCOMPARE(m_store->store_read(RecordStore::kDescriptionField), QByteArray("again"));
    QVERIFY(library::add_description(*m_store, "new", "C"));
    QCOMPARE(onDisk(), Records({{"open", "A"}, {"close", "B"}, {"open", "again"}, {"new", "C"}}));
    QVERIFY(library::lookup_description(*m_store, "new"));
    QCOMPARE(m_store->position(), 3);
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
    QCOMPARE(library::update_description(*m_store, "open", "A"), UpdateResult::NoStore);
    QCOMPARE(m_store->store_read(RecordStore::kDescriptionField), QByteArray());
    QVERIFY(!QFile::exists(path()));
}

void RecordStoreTest::unusableFile_data() {
    QTest::addColumn<QByteArray>("sql");     // run on a new SQLite file, when content is empty
    QTest::addColumn<QByteArray>("content"); // raw bytes of the file otherwise
    QTest::newRow("not SQLite") << QByteArray() << QByteArray("this is not a database\r\n");
    QTest::newRow("truncated SQLite header")
        << QByteArray() << QByteArray("SQLite format 3\0\x10", 18);
    QTest::newRow("empty file") << QByteArray() << QByteArray("");
    QTest::newRow("SQLite without the table")
        << QByteArray("CREATE TABLE other(x)") << QByteArray();
    QTest::newRow("table without the columns")
        << QByteArray("CREATE TABLE descriptions(id INTEGER PRIMARY KEY, title TEXT)")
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
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before); // the user's file is left alone
}

void RecordStoreTest::lockedFileFailsWithoutLosingRecords() {
    makeStore({{"open", "A"}});
    QVERIFY(library::lookup_description(*m_store, "open"));
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY(!library::add_description(*m_store, "close", "B"));
    QVERIFY(!m_store->lastError().isEmpty());
    QCOMPARE(m_store->position(), 0); // a failed add leaves the cursor
    QCOMPARE(m_store->recordCount(), 1);
    QCOMPARE(library::update_description(*m_store, "open", "changed"), UpdateResult::Failed);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(onDisk(), Records({{"open", "A"}}));
    // Once the other writer is gone, the same save goes through.
    QCOMPARE(library::update_description(*m_store, "open", "changed"), UpdateResult::Updated);
    QCOMPARE(onDisk(), Records({{"open", "changed"}}));
}

QTEST_GUILESS_MAIN(RecordStoreTest)
#include "tst_recordstore.moc"
