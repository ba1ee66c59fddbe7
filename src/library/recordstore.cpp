#include "library/recordstore.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace library {

namespace {

constexpr const char *kSchema = "CREATE TABLE descriptions ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "name TEXT NOT NULL DEFAULT '', "
                                "description TEXT NOT NULL DEFAULT '')";
// A writer in another process holds the file briefly; wait for it rather than fail at once.
constexpr int kBusyTimeoutMs = 2000;

QString errorText(sqlite3 *db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// A prepared statement that is finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) {
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_rc == SQLITE_OK; }
    sqlite3_stmt *get() const { return m_stmt; }
    void bindText(int i, const QByteArray &text) {
        sqlite3_bind_text(m_stmt, i, text.constData(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bindId(int i, long long id) { sqlite3_bind_int64(m_stmt, i, id); }
    QByteArray columnText(int i) const {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return data ? QByteArray(data, sqlite3_column_bytes(m_stmt, i)) : QByteArray();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc;
};

const char *columnOf(int field) {
    switch (field) {
    case RecordStore::kNameField:
        return "name";
    case RecordStore::kDescriptionField:
        return "description";
    default:
        return nullptr;
    }
}

} // namespace

RecordStore::~RecordStore() {
    close();
}

bool RecordStore::create(const QString &path, QString *error) {
    auto report = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (QFileInfo::exists(path))
        return report(QStringLiteral("文件已存在"));
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    bool ok = rc == SQLITE_OK && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        report(db ? errorText(db) : QStringLiteral("out of memory"));
    sqlite3_close(db);
    return ok;
}

void RecordStore::close() {
    sqlite3_close(m_db);
    m_db = nullptr;
    m_records.clear();
    m_position = 0;
}

bool RecordStore::fail(const QString &what) {
    m_error = what;
    return false;
}

bool RecordStore::store_open(const QString &path) {
    close();
    m_path = path;
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("文件不存在"));
    sqlite3 *db = nullptr;
    // No SQLITE_OPEN_CREATE: a store that is not there stays absent.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        const QString why = db ? errorText(db) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return fail(why);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    std::vector<Record> records;
    {
        // Reading the whole table also proves the file is a store: a file that is not SQLite,
        // or lacks the table or its columns, fails here.
        Statement list(db, "SELECT id, name, description FROM descriptions ORDER BY id");
        int rc = list.ok() ? SQLITE_ROW : SQLITE_ERROR;
        while (list.ok() && (rc = sqlite3_step(list.get())) == SQLITE_ROW)
            records.push_back({sqlite3_column_int64(list.get(), 0), list.columnText(1)});
        if (rc != SQLITE_DONE) {
            const QString why = errorText(db);
            sqlite3_close(db);
            return fail(why);
        }
    }
    m_db = db;
    m_records = std::move(records);
    m_position = 0;
    m_error.clear();
    return true;
}

void RecordStore::store_first() {
    m_position = 0;
}

bool RecordStore::store_find(const std::function<bool()> &condition) {
    const int start = m_position;
    for (int i = start; i < recordCount(); ++i) {
        m_position = i;
        if (condition())
            return true;
    }
    m_position = start;
    return false;
}

QByteArray RecordStore::store_read(int field) const {
    if (!m_db || atEnd())
        return {};
    if (field == kNameField)
        return m_records[m_position].name;
    if (field != kDescriptionField)
        return {};
    Statement read(m_db, "SELECT description FROM descriptions WHERE id = ?");
    if (!read.ok())
        return {};
    read.bindId(1, m_records[m_position].id);
    return sqlite3_step(read.get()) == SQLITE_ROW ? read.columnText(0) : QByteArray();
}

bool RecordStore::store_write(int field, const QByteArray &text) {
    const char *column = columnOf(field);
    if (!m_db || atEnd() || !column)
        return false;
    const QByteArray sql = QByteArray("UPDATE descriptions SET ") + column + " = ? WHERE id = ?";
    Statement update(m_db, sql.constData());
    if (!update.ok())
        return fail(errorText(m_db));
    update.bindText(1, text);
    update.bindId(2, m_records[m_position].id);
    if (sqlite3_step(update.get()) != SQLITE_DONE)
        return fail(errorText(m_db));
    if (sqlite3_changes(m_db) == 0)
        return fail(QStringLiteral("记录已不在文件中"));
    if (field == kNameField)
        m_records[m_position].name = text;
    return true;
}

bool RecordStore::store_add_blank() {
    if (!m_db)
        return fail(QStringLiteral("没有打开的函数说明库"));
    Statement insert(m_db, "INSERT INTO descriptions DEFAULT VALUES");
    if (!insert.ok() || sqlite3_step(insert.get()) != SQLITE_DONE)
        return fail(errorText(m_db));
    m_records.push_back({sqlite3_last_insert_rowid(m_db), QByteArray()});
    m_position = recordCount() - 1;
    return true;
}

bool RecordStore::begin_batch() {
    return m_db && (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK ||
                    fail(errorText(m_db)));
}

bool RecordStore::commit_batch() {
    return m_db && (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ||
                    fail(errorText(m_db)));
}

} // namespace library
