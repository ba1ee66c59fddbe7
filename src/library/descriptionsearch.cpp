/*
 * Finds library names for a query or a mistyped word, either by words in the descriptions or by
 * similar spelling. reset() prepares each entry once, with the name, summary, first clause and
 * remaining text folded to lower case, and search() and closest_names() scan these prepared
 * entries one after another. search() gives each hit a rank and sorts by it, while closest_names()
 * keeps names within a few typing slips. entries_from_store() joins names with the store's
 * descriptions into entries of the kind reset() takes.
 */
#include "library/descriptionsearch.h"

#include "library/recordstore.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <tuple>

namespace library {

namespace {

// Case folding maps only A-Z.
QString fold(QString text) {
    for (QChar &c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

// The query in pieces for texts that hold its words apart: its blank-separated words, each run of
// non-ASCII characters cut into pairs (a Chinese word is mostly two characters: 删除文件 holds
// 删除 and 文件), each ASCII run whole.
QStringList piecesOf(const QString &query) {
    QStringList pieces;
    for (const QString &word : query.split(u' ', Qt::SkipEmptyParts)) {
        qsizetype i = 0;
        while (i < word.size()) {
            const bool ascii = word.at(i).unicode() < 0x80;
            qsizetype end = i;
            while (end < word.size() && (word.at(end).unicode() < 0x80) == ascii)
                ++end;
            if (ascii) {
                pieces << word.sliced(i, end - i);
            } else {
                // A run of odd length leaves a single character at its end: 删除文件夹 gives 删除, 文件 and
                // 夹.
                for (qsizetype k = i; k < end; k += 2)
                    pieces << word.sliced(k, std::min<qsizetype>(2, end - k));
            }
            i = end;
        }
    }
    return pieces;
}

// Where the first piece stands when all of them stand in text in order; -1 otherwise.
qsizetype piecesInOrder(const QString &text, const QStringList &pieces) {
    qsizetype from = 0, first = -1;
    for (const QString &piece : pieces) {
        const qsizetype at = text.indexOf(piece, from);
        if (at < 0)
            return -1;
        if (first < 0)
            first = at;
        // The next piece is sought behind this one, so pieces cannot share characters; taking the
        // earliest place leaves the most text for the rest.
        from = at + piece.size();
    }
    return first;
}

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbours each cost 1. Stops early once every way exceeds bound, returning bound + 1.
int typingDistance(const QString &a, const QString &b, int bound) {
    const qsizetype n = a.size(), m = b.size();
    // Three rows of the distance table are enough: before is row i - 2, previous row i - 1, and
    // current row i. Row 0 costs j insertions.
    std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
    for (qsizetype j = 0; j <= m; ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        int rowBest = current[0];
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            int d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // For "pirnt" against "print" the pair "ir" / "ri" is settled here at i = j = 3:
            // before[1] is 0, so the swap costs 1 and not two substitutions.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                d = std::min(d, before[j - 2] + 1);
            current[j] = d;
            rowBest = std::min(rowBest, d);
        }
        // No later row can get back under bound: a step from this row starts above it, and a swap,
        // which skips this row, starts from cells of at least bound and adds 1.
        if (rowBest > bound)
            return bound + 1;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

// Longer words allow more slips; a word this long is no name anyone mistyped.
constexpr qsizetype kLongestWord = 64;
int slipsAllowed(qsizetype length) {
    return length <= 3 ? 1 : length <= 7 ? 2 : 3;
}

} // namespace

QString DescriptionSearch::summary_of(const QString &description) {
    static const QString kField = QStringLiteral("说明：");
    QString line;
    for (const QString &candidate : description.split(u'\n')) {
        const QString trimmed = candidate.trimmed();
        if (trimmed.startsWith(kField)) {
            line = trimmed.sliced(kField.size());
            break;
        }
        // The first non-blank line serves as summary unless a 说明： line follows somewhere below it.
        if (line.isEmpty())
            line = trimmed;
    }
    const qsizetype stop = line.indexOf(u'。');
    return stop < 0 ? line : line.left(stop + 1);
}

void DescriptionSearch::reset(const std::vector<Entry> &entries) {
    m_entries.clear();
    m_entries.reserve(entries.size());
    QSet<QByteArray> seen;
    for (const Entry &e : entries) {
        if (e.name.isEmpty() || seen.contains(e.name))
            continue;
        seen.insert(e.name);
        const QString summary = summary_of(e.description);
        QString rest = e.description;
        if (const qsizetype at = rest.indexOf(summary); at >= 0 && !summary.isEmpty())
            rest.remove(at, summary.size());
        const QString folded = fold(summary);
        qsizetype clauseEnd = 0;
        // The clause is what stands before the first of these marks: "删除文件，返回个数。" gives "删除文件";
        // without a mark it is the whole summary.
        while (clauseEnd < folded.size() &&
               !QStringView(u"，；：。").contains(folded.at(clauseEnd)))
            ++clauseEnd;
        m_entries.push_back({e.name, fold(QString::fromUtf8(e.name)), folded,
                             folded.left(clauseEnd), fold(std::move(rest))});
    }
}

QList<QByteArray> DescriptionSearch::search(const QString &query, qsizetype limit) const {
    const QString wanted = fold(query.simplified());
    if (wanted.isEmpty() || limit <= 0)
        return {};
    const QStringList pieces = piecesOf(wanted);
    const bool severalPieces = pieces.size() > 1;
    // Rank, then the clause's length or where in the text it was found, then the shorter name,
    // then library order.
    using Key = std::tuple<int, qsizetype, qsizetype, size_t>;
    std::vector<Key> found;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Indexed &e = m_entries[i];
        // Ranks run from best to worst and the first test that holds decides. For "open", the name
        // open gets 0, Open 1, opendir 2 and, if its summary does not match, sysopen 7.
        int rank = -1;
        qsizetype at = 0;
        if (e.foldedName == wanted) {
            rank = e.name == query.simplified().toUtf8() ? 0 : 1;
        } else if (e.foldedName.startsWith(wanted)) {
            rank = 2;
        } else if (e.clause.contains(wanted)) {
            rank = 3;
            // Shorter clauses come first here, since the query then makes up more of them.
            at = e.clause.size();
        } else if ((at = e.summary.indexOf(wanted)) >= 0) {
            rank = 4;
        } else if (severalPieces && piecesInOrder(e.clause, pieces) >= 0) {
            rank = 5;
            // at is -1 here from the failed search above, so it must be set again.
            at = e.clause.size();
        } else if (severalPieces && (at = piecesInOrder(e.summary, pieces)) >= 0) {
            rank = 6;
        } else if ((at = e.foldedName.indexOf(wanted)) >= 0) {
            rank = 7;
        } else if ((at = e.rest.indexOf(wanted)) >= 0) {
            rank = 8;
        } else if (severalPieces && (at = piecesInOrder(e.rest, pieces)) >= 0) {
            rank = 9;
        }
        // The index i makes every key distinct, so equal hits keep library order although
        // std::partial_sort is not stable.
        if (rank >= 0)
            found.emplace_back(rank, rank <= 2 ? 0 : at, e.name.size(), i);
    }
    const auto keep = std::min<qsizetype>(limit, qsizetype(found.size()));
    std::partial_sort(found.begin(), found.begin() + keep, found.end());
    QList<QByteArray> names;
    names.reserve(keep);
    for (qsizetype k = 0; k < keep; ++k)
        names << m_entries[std::get<3>(found[size_t(k)])].name;
    return names;
}

QList<QByteArray> DescriptionSearch::closest_names(const QByteArray &word, qsizetype limit) const {
    const QString wanted = fold(QString::fromUtf8(word).trimmed());
    if (wanted.isEmpty() || wanted.size() > kLongestWord || limit <= 0)
        return {};
    const int bound = slipsAllowed(wanted.size());
    std::vector<std::tuple<int, qsizetype, size_t>> near; // distance, name length, order
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QString &name = m_entries[i].foldedName;
        // A word that is a known name needs no suggestion, whatever close names were found before.
        if (name == wanted)
            return {};
        // Each character of difference in length costs at least one insertion or deletion, so such
        // a name cannot come within bound.
        if (std::abs(name.size() - wanted.size()) > bound)
            continue;
        if (const int d = typingDistance(wanted, name, bound); d <= bound)
            near.emplace_back(d, name.size(), i);
    }
    std::sort(near.begin(), near.end());
    QList<QByteArray> names;
    for (const auto &[distance, length, index] : near) {
        if (names.size() >= limit)
            break;
        names << m_entries[index].name;
    }
    return names;
}

std::vector<DescriptionSearch::Entry> entries_from_store(RecordStore &store,
                                                         const std::vector<QByteArray> &names) {
    QHash<QByteArray, QString> descriptions;
    for (const QByteArray &name : names)
        descriptions.insert(name, QString());
    QSet<QByteArray> read;
    // One statement for the whole store: a read per record took five times as long.
    for (const auto &[name, description] : store.read_all()) {
        // Records outside names are ignored, and of several records with one name the first read
        // counts.
        if (!descriptions.contains(name) || read.contains(name))
            continue;
        read.insert(name);
        descriptions[name] =
            QString::fromUtf8(description).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    std::vector<DescriptionSearch::Entry> entries;
    entries.reserve(names.size());
    // The result follows the order of names, which search() uses as its last tie-break once the
    // entries are passed to reset(). A name without a record stays, with an empty description, and
    // can still be found by name.
    for (const QByteArray &name : names)
        entries.push_back({name, descriptions.value(name)});
    return entries;
}

} // namespace library
