/*
 * Keeps the completion words in order and turns them into the space-separated text shown in the
 * popup. A text passes through without_operator_words into rebuild, offer picks the words that fit
 * a prefix, and mark_word_kinds tags each of them. The word list keeps order and duplicates while
 * the index beside it answers membership, so both must change together.
 */
#include "assist/wordlist.h"

#include "text/encoding.h"

#include <algorithm>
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
    // Text after the last space counts only if there is some: "a b " gives two words, but "a  b"
    // gives three, the middle one empty.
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
    // The check compares exact bytes, so "$Foo" and "$foo" are both kept, and offer returns both
    // for "$f".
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
        // Only ASCII letters fold, on both sides; the length test above keeps p[i] inside the
        // word.
        while (i < len && kFold[p[i]] == w[i])
            ++i;
        if (i == len) {
            result.append(word);
            result.append(' ');
        }
    }
    return result;
}

QByteArray without_operator_words(const QByteArray &text) {
    QByteArray kept;
    kept.reserve(text.size());
    qsizetype start = 0;
    // The extra round at i == size closes the last word, which has no space after it.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ')
            continue;
        const QByteArray word = text.mid(start, i - start);
        // From "+= $_ =>" only "$_ " stays, thanks to the underscore; an empty word is kept too.
        const bool operatorOnly =
            !word.isEmpty() && std::none_of(word.begin(), word.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
                       (u >= 'a' && u <= 'z') || c == '_';
            });
        if (!operatorOnly) {
            kept += word;
            if (i < text.size())
                kept += ' ';
        }
        start = i + 1;
    }
    return kept;
}

WordKind word_kind(const QByteArray &word, const QSet<QByteArray> &keywords) {
    if (keywords.contains(word))
        return WordKind::Keyword;
    // The first character is tested before "->", so "$x->y" is a variable.
    if (!word.isEmpty() && (word[0] == '$' || word[0] == '@' || word[0] == '%'))
        return WordKind::Variable;
    if (word.contains("::") || word.contains("->"))
        return WordKind::ModuleFunction;
    return WordKind::Function;
}

QByteArray mark_word_kinds(const QByteArray &offer, const QSet<QByteArray> &keywords,
                           char separator) {
    QByteArray marked;
    marked.reserve(offer.size() + offer.size() / 2);
    qsizetype start = 0;
    // Only a space ends a word, so an offer must close its last word with one or lose it.
    for (qsizetype i = 0; i < offer.size(); ++i) {
        if (offer[i] != ' ')
            continue;
        const QByteArray word = offer.mid(start, i - start);
        marked += word;
        marked += separator;
        marked += char('0' + static_cast<int>(word_kind(word, keywords)));
        marked += ' ';
        start = i + 1;
    }
    return marked;
}

} // namespace assist
