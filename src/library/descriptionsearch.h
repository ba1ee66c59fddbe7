#pragma once
// Finding library entries by what the user means: by name, and by the words of their Chinese
// descriptions (Chinese has no spaces, so the query is matched as a substring, else piece by
// piece in order). Also the names closest in spelling to a word the library does not know.

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

namespace library {

class RecordStore;

class DescriptionSearch {
public:
    struct Entry {
        QByteArray name;     // as the library spells it (UTF-8)
        QString description; // the whole stored text, "" when the entry has none
    };

    // Indexes the entries; a name given twice is kept once, the first time.
    void reset(const std::vector<Entry> &entries);
    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // The names that fit query, best first: the exact name (exact spelling before other ASCII
    // case), names that start with it, entries whose summary (the first sentence of "说明：")
    // holds it, then names that hold it and the rest of the descriptions. Among summaries, those
    // whose first clause holds it come first, the shortest clause first: "对列表排序" is about
    // sorting more than a long clause that mentions it. At most limit names. A blank query finds
    // nothing.
    QList<QByteArray> search(const QString &query, qsizetype limit = 50) const;

    // Names within a few typing slips of word (letters swapped, missing, extra or wrong, ASCII
    // case ignored), nearest first; none for a name the library has, or a word too long to be one.
    QList<QByteArray> closest_names(const QByteArray &word, qsizetype limit = 5) const;

    // The summary search() ranks on: the first sentence of "说明：", else the first line.
    static QString summary_of(const QString &description);

private:
    struct Indexed {
        QByteArray name;
        QString foldedName; // A-Z folded only
        QString summary;
        QString clause; // the summary up to its first comma, semicolon, colon or full stop
        QString rest;   // the description without the summary
    };
    std::vector<Indexed> m_entries;
};

// Reads every record of the store at once: names is the library's entry names, in tree order;
// each is paired with the description of the first record of that name. The cursor stays.
std::vector<DescriptionSearch::Entry> entries_from_store(RecordStore &store,
                                                         const std::vector<QByteArray> &names);

} // namespace library
