#include "assist/wordlist.h"

#include "text/encoding.h"

#include <array>

namespace assist {

namespace {

// text::asciiLowerByte as a table, for the per-word compare loop.
constexpr std::array<unsigned char, 256> makeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = text::asciiLowerByte(static_cast<unsigned char>(i));
    return table;
}
constexpr auto kFold = makeFoldTable();

} // namespace

std::vector<QByteArray> split_words(const QByteArray &text) {
    // A space byte never occurs inside a multi-byte UTF-8 character, so a byte scan only splits at
    // character boundaries.
    std::vector<QByteArray> words;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            words.push_back(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        words.push_back(text.mid(start));
    return words;
}

void WordList::rebuild(const QByteArray &text) {
    m_words = split_words(text);
    m_index.clear();
    for (const QByteArray &w : m_words)
        m_index.insert(w);
}

bool WordList::append_if_new(const QByteArray &word) {
    if (m_index.contains(word))
        return false;
    m_words.push_back(word);
    m_index.insert(word);
    return true;
}

QByteArray WordList::offer(const QByteArray &prefix) const {
    QByteArray result;
    const qsizetype len = prefix.size();
    if (len == 0)
        return result;
    const QByteArray want = text::asciiLower(prefix);
    const auto *w = reinterpret_cast<const unsigned char *>(want.constData());
    for (const QByteArray &word : m_words) {
        // A word shorter than the prefix cannot match: its piece is shorter.
        if (word.size() < len)
            continue;
        const auto *p = reinterpret_cast<const unsigned char *>(word.constData());
        qsizetype i = 0;
        while (i < len && kFold[p[i]] == w[i])
            ++i;
        if (i == len) {
            result.append(word);
            result.append(' ');
        }
    }
    return result;
}

} // namespace assist
