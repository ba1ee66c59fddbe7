#pragma once
// Unsaved text kept on disk while the program runs, so that a crash or a killed process loses
// nothing: one folder per running program under a common root, one file per modified document.
// A folder whose program is no longer running holds what the next start offers to recover.

#include "text/encoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace recovery {

struct RecoveredText {
    QString path; // the document's file; empty for a new text
    QString name; // what its tab showed
    text::Encoding encoding = text::Encoding::Utf8;
    QByteArray bytes;  // as "保存" would have written them
    QString entryFile; // where it was read from (set by collect_orphans)
};

// The file format: a header of "key: value" lines, an empty line, then the bytes unchanged.
QByteArray encode_entry(const RecoveredText &text);
// nullopt with *why set when the bytes are not such a file or were cut short.
std::optional<RecoveredText> decode_entry(const QByteArray &bytes, QString *why);

class RecoveryStore {
public:
    explicit RecoveryStore(QString root);

    QString root() const { return m_root; }
    // Makes the root (mode 0700) and this program's folder in it; false with *reason in Chinese
    // when they cannot be made.
    bool open(QString *reason);
    bool isOpen() const { return !m_folder.isEmpty(); }
    QString folder() const { return m_folder; }
    QString entryFile(int id) const;

    // Replaces an entry whole or not at all; safe on any thread.
    static bool write_entry(const QString &file, const RecoveredText &text, QString *reason);
    static void remove_entry(const QString &file);
    // The program ends normally: every question about unsaved text has been answered.
    void close();

    struct Found {
        QList<RecoveredText> texts;
        QStringList problems; // in Chinese, one per entry that cannot be offered
    };
    // Entries left by programs that are no longer running, claimed by this one so that no other
    // start offers them too. Damaged entries are renamed "*.damaged" and named in problems; those
    // of another user are left alone.
    Found collect_orphans();
    // An offered entry was recovered or declined: its file goes, and its folder once empty.
    static void discard(const RecoveredText &text);

private:
    QString m_root;
    QString m_folder;
};

} // namespace recovery
