#pragma once
// The record store behind the function descriptions: a SQLite file of records with two text
// fields (1 name, 2 description), kept in the order they were added, with a current-record cursor.
// Every change is committed to the file before the call returns.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

struct sqlite3;

namespace library {

class RecordStore {
public:
    static constexpr int kNameField = 1;
    static constexpr int kDescriptionField = 2;

    RecordStore() = default;
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    // Makes a new, empty store file; fails when the file exists already.
    static bool create(const QString &path, QString *error = nullptr);

    // Opens an existing store file; a missing file is never created. On failure no store is open
    // and lastError() says why.
    bool store_open(const QString &path);
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    void close();

    // The cursor: 0-based position of the current record; recordCount() means "at the end".
    int position() const { return m_position; }
    int recordCount() const { return static_cast<int>(m_records.size()); }

    void store_first();
    // Tests condition on each record from the current one onwards, each in turn the current record;
    // stays on the first that holds. When none holds, the cursor is left where it was.
    bool store_find(const std::function<bool()> &condition);
    // Empty at the end, with no store open and for an unknown field.
    QByteArray store_read(int field) const;
    // False when nothing was written: at the end, no store open, unknown field or a failed write.
    bool store_write(int field, const QByteArray &text);
    // Appends an empty record and makes it current. On failure the cursor stays.
    bool store_add_blank();

    // Groups many additions into one commit (building a store); changes are on disk after commit.
    bool begin_batch();
    bool commit_batch();

    QString lastError() const { return m_error; }

private:
    bool fail(const QString &what);
    bool atEnd() const { return m_position >= recordCount(); }

    struct Record {
        long long id;    // the row's key; rows are kept in key order, which is the order added
        QByteArray name; // kept in memory so that a scan reads no disk
    };
    sqlite3 *m_db = nullptr;
    QString m_path;
    std::vector<Record> m_records;
    int m_position = 0;
    QString m_error;
};

} // namespace library
