#pragma once
// The completion word list: an ordered list of UTF-8 words that keeps duplicates and empty words,
// and the offers built from it for the typed-word buffer.

#include <QByteArray>
#include <QSet>
#include <vector>

namespace assist {

// Words of a text split at single spaces. Every piece that ends at a space is a word, empty pieces
// included; the piece after the last space only when it is not empty.
std::vector<QByteArray> split_words(const QByteArray &text);

// The text without the words made only of punctuation (the library's operators such as ".." or
// "=~"): offered after a typed "." or "=", Enter would take them and rewrite the operator.
// Empty words stay.
QByteArray without_operator_words(const QByteArray &text);

// What a completion word stands for; the popup shows a picture for each kind.
enum class WordKind { Function = 1, ModuleFunction = 2, Keyword = 3, Variable = 4 };
WordKind word_kind(const QByteArray &word, const QSet<QByteArray> &keywords);
// The offer with every word followed by separator and the number of its kind, as the popup's
// registered pictures need; the words and their order stay as offered.
QByteArray mark_word_kinds(const QByteArray &offer, const QSet<QByteArray> &keywords,
                           char separator);

class WordList {
public:
    const std::vector<QByteArray> &words() const { return m_words; }
    qsizetype size() const { return qsizetype(m_words.size()); }

    // Replaces the list by the words of the text.
    void rebuild(const QByteArray &text);
    // Appends the word unless an equal word (byte for byte) is already in the list.
    bool append_if_new(const QByteArray &word);
    bool contains(const QByteArray &word) const { return m_index.contains(word); }

    // Every word whose first prefix.size() bytes equal the prefix without regard to ASCII case,
    // in list order, duplicates kept, each followed by one space. Empty for an empty prefix.
    QByteArray offer(const QByteArray &prefix) const;

private:
    std::vector<QByteArray> m_words;
    // Same words as m_words, for the duplicate check; never changes the order.
    QSet<QByteArray> m_index;
};

} // namespace assist
