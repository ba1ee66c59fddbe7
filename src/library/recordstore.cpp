#include "library/recordstore.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace library {

namespace {

constexpr const char *kSchema = "CREATE TABLE descriptions ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "name TEXT NOT NULL DEFAULT '', "
                                "description TEXT NOT NULL DEFAULT '')";
// Start-up reads are bounded by the file's size: a sound store needs a few virtual machine steps
// per byte to check and scan, so a file that asks for far more (a view over an endless query, say)
// is hostile and is cut off.
constexpr int kProgressInterval = 1000; // steps between two calls of the budget check
constexpr long long kStepsPerByte = 200;
constexpr long long kBaseSteps = 1000000;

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

int exec(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Counts down the steps a start-up read may take; SQLite interrupts the statement at zero.
class StepBudget {
public:
    StepBudget(sqlite3 *db, long long fileBytes) : m_db(db) {
        m_callsLeft = (kBaseSteps + kStepsPerByte * fileBytes) / kProgressInterval;
        sqlite3_progress_handler(db, kProgressInterval, &StepBudget::spend, this);
    }
    ~StepBudget() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    StepBudget(const StepBudget &) = delete;
    StepBudget &operator=(const StepBudget &) = delete;
    bool spent() const { return m_callsLeft < 0; }

private:
    static int spend(void *self) { return --static_cast<StepBudget *>(self)->m_callsLeft < 0; }
    sqlite3 *m_db;
    long long m_callsLeft;
};

QString stepFailure(sqlite3 *db, const StepBudget &budget) {
    return budget.spent() ? QStringLiteral("读取所需的工作量远超文件大小，文件可能是恶意构造的")
                          : errorText(db);
}

// SQLite's own check of the file's structure (b-trees, key order, free list).
QString checkIntegrity(sqlite3 *db, const StepBudget &budget) {
    Statement check(db, "PRAGMA quick_check(1)");
    if (!check.ok())
        return stepFailure(db, budget);
    const int rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW)
        return stepFailure(db, budget);
    const QByteArray verdict = check.columnText(0);
    if (verdict != "ok")
        return QStringLiteral("文件已损坏（完整性检查未通过：%1）").arg(QString::fromUtf8(verdict));
    return {};
}

// Only a real table named descriptions with the columns the program uses, and no trigger that
// would run foreign code on every save.
QString checkShape(sqlite3 *db, const StepBudget &budget) {
    Statement kind(db, "SELECT type FROM sqlite_master WHERE name = 'descriptions'");
    if (!kind.ok())
        return stepFailure(db, budget);
    int rc = sqlite3_step(kind.get());
    if (rc == SQLITE_DONE)
        return QStringLiteral("文件中没有函数说明表");
    if (rc != SQLITE_ROW)
        return stepFailure(db, budget);
    if (kind.columnText(0) != "table")
        return QStringLiteral("“descriptions”不是数据表");

    Statement columns(db, "SELECT name, upper(type), pk FROM pragma_table_info('descriptions')");
    if (!columns.ok())
        return stepFailure(db, budget);
    QByteArrayList found;
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        const QByteArray name = columns.columnText(0);
        const bool isKey = sqlite3_column_int(columns.get(), 2) == 1;
        if (name == "id" && (!isKey || columns.columnText(1) != "INTEGER"))
            return QStringLiteral("函数说明表的 id 列不是整数主键");
        found << name;
    }
    if (rc != SQLITE_DONE)
        return stepFailure(db, budget);
    std::sort(found.begin(), found.end());
    if (found != QByteArrayList({"description", "id", "name"}))
        return QStringLiteral("函数说明表的列不是 id、name、description");

    Statement triggers(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                           "tbl_name = 'descriptions'");
    if (!triggers.ok() || sqlite3_step(triggers.get()) != SQLITE_ROW)
        return stepFailure(db, budget);
    if (sqlite3_column_int(triggers.get(), 0) != 0)
        return QStringLiteral("函数说明表带有触发器");
    return {};
}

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
    const bool ok = rc == SQLITE_OK && exec(db, kSchema) == SQLITE_OK;
    if (!ok)
        report(db ? errorText(db) : QStringLiteral("out of memory"));
    sqlite3_close(db);
    // A half-made store would be refused at every start; leave no file rather than that one.
    if (!ok)
        QFile::remove(path);
    return ok;
}

void RecordStore::close() {
    // Every statement is finalized when its call returns, so the connection closes for good.
    sqlite3_close(m_db);
    m_db = nullptr;
    m_records.clear();
    m_position = 0;
}

void RecordStore::setBusyTimeout(int milliseconds) {
    m_busyTimeoutMs = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

bool RecordStore::fail(const QString &what) {
    m_error = what;
    return false;
}

namespace {

// Checks the file and reads every record's key and name. Every statement is finalized before this
// returns, so the caller can close the connection on failure without leaking it.
QString checkAndRead(sqlite3 *db, qint64 fileBytes, std::vector<long long> *ids,
                     std::vector<QByteArray> *names) {
    const StepBudget budget(db, fileBytes);
    QString why = checkIntegrity(db, budget);
    if (why.isEmpty())
        why = checkShape(db, budget);
    if (!why.isEmpty())
        return why;
    Statement list(db, "SELECT id, name FROM descriptions ORDER BY id");
    if (!list.ok())
        return stepFailure(db, budget);
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
        const long long id = sqlite3_column_int64(list.get(), 0);
        // Keys in strictly rising order are what lets a record be addressed by its key alone.
        if (sqlite3_column_type(list.get(), 0) != SQLITE_INTEGER ||
            (!ids->empty() && id <= ids->back()))
            return QStringLiteral("文件已损坏（记录的键重复或顺序错乱）");
        ids->push_back(id);
        names->push_back(list.columnText(1));
    }
    return rc == SQLITE_DONE ? QString() : stepFailure(db, budget);
}

} // namespace

bool RecordStore::store_open(const QString &path) {
    close();
    m_path = path;
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("文件不存在"));
    sqlite3 *db = nullptr;
    // No SQLITE_OPEN_CREATE: a store that is not there stays absent.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        const QString why = db ? errorText(db) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return fail(why);
    }
    sqlite3_busy_timeout(db, m_busyTimeoutMs);
    std::vector<long long> ids;
    std::vector<QByteArray> names;
    const QString why = checkAndRead(db, info.size(), &ids, &names);
    if (!why.isEmpty()) {
        sqlite3_close(db);
        return fail(why);
    }
    m_db = db;
    m_records.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        m_records.push_back({ids[i], std::move(names[i])});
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

std::vector<std::pair<QByteArray, QByteArray>> RecordStore::read_all() const {
    std::vector<std::pair<QByteArray, QByteArray>> records;
    if (!m_db)
        return records;
    Statement list(m_db, "SELECT name, description FROM descriptions ORDER BY id");
    if (!list.ok())
        return records;
    records.reserve(m_records.size());
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW)
        records.emplace_back(list.columnText(0), list.columnText(1));
    if (rc != SQLITE_DONE)
        records.clear();
    return records;
}

bool RecordStore::store_write(int field, const QByteArray &text) {
    const char *column = columnOf(field);
    if (!m_db || atEnd() || !column)
        return false;
    return change_atomically([&] {
        const QByteArray sql =
            QByteArray("UPDATE descriptions SET ") + column + " = ? WHERE id = ?";
        Statement update(m_db, sql.constData());
        if (!update.ok())
            return fail(errorText(m_db));
        update.bindText(1, text);
        update.bindId(2, m_records[m_position].id);
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            return fail(errorText(m_db));
        // A key names one record; anything else means the file changed under us.
        const int changed = sqlite3_changes(m_db);
        if (changed == 0)
            return fail(QStringLiteral("记录已不在文件中"));
        if (changed != 1)
            return fail(QStringLiteral("文件已损坏（一个键对应多条记录）"));
        if (field == kNameField)
            m_records[m_position].name = text;
        return true;
    });
}

bool RecordStore::store_add_blank() {
    if (!m_db)
        return fail(QStringLiteral("没有打开的函数说明库"));
    return change_atomically([&] {
        Statement insert(m_db, "INSERT INTO descriptions DEFAULT VALUES");
        if (!insert.ok() || sqlite3_step(insert.get()) != SQLITE_DONE)
            return fail(errorText(m_db));
        // AUTOINCREMENT never hands out a key twice; one that is not above every key read means
        // a damaged file, and writing through it would land on another record.
        const long long id = sqlite3_last_insert_rowid(m_db);
        if (!m_records.empty() && id <= m_records.back().id)
            return fail(QStringLiteral("文件已损坏（新记录的键与已有记录冲突）"));
        m_records.push_back({id, QByteArray()});
        m_position = recordCount() - 1;
        return true;
    });
}

bool RecordStore::change_atomically(const std::function<bool()> &steps) {
    if (!m_db)
        return fail(QStringLiteral("没有打开的函数说明库"));
    const bool outermost = sqlite3_get_autocommit(m_db) != 0;
    if (exec(m_db, "SAVEPOINT store_change") != SQLITE_OK)
        return fail(errorText(m_db));
    const std::vector<Record> records = m_records;
    const int position = m_position;
    m_error.clear();
    const bool stepsDone = steps();
    if (stepsDone && exec(m_db, "RELEASE store_change") == SQLITE_OK)
        return true;
    QString why = stepsDone ? errorText(m_db) : m_error;
    if (why.isEmpty())
        why = QStringLiteral("未能写入");
    // NOTE: SQLite may already have rolled the whole transaction back itself (a full disk during
    // the commit does); then there is nothing left to undo. A failed outermost commit is undone
    // whole, since releasing the savepoint would only try the same commit again.
    if (!sqlite3_get_autocommit(m_db)) {
        if (outermost)
            exec(m_db, "ROLLBACK");
        else
            exec(m_db, "ROLLBACK TO store_change; RELEASE store_change");
    }
    m_records = records;
    m_position = position;
    return fail(why);
}

bool RecordStore::begin_batch() {
    return m_db && (exec(m_db, "BEGIN") == SQLITE_OK || fail(errorText(m_db)));
}

bool RecordStore::commit_batch() {
    return m_db && (exec(m_db, "COMMIT") == SQLITE_OK || fail(errorText(m_db)));
}

} // namespace library
