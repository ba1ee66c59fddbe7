#pragma once
// The record store behind the function descriptions: a SQLite file of records with two text
// fields (1 name, 2 description), kept in the order they were added, with a current-record cursor.
// Every change is committed to the file before the call returns, whole or not at all.

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

struct sqlite3;

namespace library {

class RecordStore {
public:
    static constexpr int kNameField = 1;
    static constexpr int kDescriptionField = 2;
    // A writer in another process holds the file briefly; wait this long for it rather than fail.
    static constexpr int kDefaultBusyTimeoutMs = 2000;

    RecordStore() = default;
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    // Makes a new, empty store file; fails when the file exists already. A file that could not
    // be completed is removed again.
    static bool create(const QString &path, QString *error = nullptr);

    // Opens an existing store file; a missing file is never created. A file that is damaged, is
    // not a store of the expected shape, or takes more work to read than its size allows, is
    // refused and left as it was. On failure no store is open and lastError() says why.
    bool store_open(const QString &path);
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    void close();

    // How long a change waits for another process that holds the file; applies from now on.
    void setBusyTimeout(int milliseconds);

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
    // Every record's name and description in store order, read at once (building an index);
    // the cursor stays. Empty with no store open or when the read fails.
    std::vector<std::pair<QByteArray, QByteArray>> read_all() const;
    // Appends an empty record and makes it current. On failure the cursor stays.
    bool store_add_blank();

    // Runs steps (store operations) as one change of the file: when steps returns false or the
    // commit fails, the file, the records and the cursor are as they were before.
    bool change_atomically(const std::function<bool()> &steps);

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
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    int m_savepointDepth = 0;
    QString m_error;
};

} // namespace library
