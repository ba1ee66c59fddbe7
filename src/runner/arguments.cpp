/*
 * Splits a command line into words in one left-to-right pass, and quotes words so that the same
 * pass gives them back. One index walks the line: each quote or backslash branch moves it past
 * what it used, and a separator or the end of the line stores the word built so far. A quote left
 * open ends the split with an error and no words.
 */
#include "runner/arguments.h"

namespace runner {

namespace {

bool isSeparator(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

// The 1-based number of the character (not UTF-16 unit) at index, for the user's eyes.
qsizetype characterNumber(const QString &line, qsizetype index) {
    // The high half of a surrogate pair is passed over and the low half counted, so a pair adds
    // one: after an emoji at 0 and 1, index 2 gives character 2.
    qsizetype number = 1;
    for (qsizetype i = 0; i < index; ++i)
        if (!(line.at(i).isHighSurrogate() && i + 1 < line.size() &&
              line.at(i + 1).isLowSurrogate()))
            ++number;
    return number;
}

SplitArguments unbalanced(const QString &line, qsizetype quote) {
    SplitArguments result;
    result.quoteIndex = quote;
    result.error = QStringLiteral("第 %1 个字符处的引号没有配对").arg(characterNumber(line, quote));
    return result;
}

} // namespace

SplitArguments split_arguments(const QString &line) {
    SplitArguments result;
    QString word;
    bool inWord = false; // an empty quoted word still counts
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (isSeparator(c)) {
            // False after the first of several separators, so a run of blanks adds no empty words.
            if (inWord)
                result.words.append(word);
            word.clear();
            inWord = false;
        } else if (c == u'\\') {
            if (i + 1 < n) {
                ++i;
                // An escaped line break neither adds to a word nor ends it: a line broken by a
                // backslash inside "ab" still gives "ab".
                if (line.at(i) != u'\n') {
                    word += line.at(i);
                    inWord = true;
                }
            } else {
                // A backslash ending the line has nothing to escape: the shell keeps it.
                word += c;
                inWord = true;
            }
        } else if (c == u'\'') {
            const qsizetype close = line.indexOf(u'\'', i + 1);
            if (close < 0)
                return unbalanced(line, i);
            // Appended to the word in progress, so adjoining pieces join: a'b c'd gives the one
            // word "ab cd".
            word += QStringView(line).sliced(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == u'"') {
            // Kept because the loop below runs the index to the end of the line when no closing
            // quote turns up.
            const qsizetype open = i;
            bool closed = false;
            for (++i; i < n; ++i) {
                const QChar d = line.at(i);
                if (d == u'"') {
                    closed = true;
                    break;
                }
                if (d == u'\\' && i + 1 < n) {
                    const QChar next = line.at(i + 1);
                    if (next == u'\n') {
                        ++i;
                        continue;
                    }
                    if (next == u'\\' || next == u'"' || next == u'$' || next == u'`') {
                        word += next;
                        ++i;
                        continue;
                    }
                }
                // A backslash before any other character lands here and is kept; the next pass
                // adds the character after it.
                word += d;
            }
            if (!closed)
                return unbalanced(line, open);
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        result.words.append(word);
    return result;
}

QString quote_argument(const QString &word) {
    static const QString plain = QStringLiteral("+-./:=@_%,");
    // An empty word written bare would vanish when the line is split again.
    bool needsQuotes = word.isEmpty();
    for (const QChar c : word) {
        if (!(c.isLetterOrNumber() || plain.contains(c)) || c.isSpace()) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return word;
    // Inside single quotes nothing is special but the quote itself, written as '\''.
    QString quoted = word;
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s', which
    // splits back into one word.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString join_arguments(const QStringList &words) {
    QStringList quoted;
    quoted.reserve(words.size());
    for (const QString &w : words)
        quoted.append(quote_argument(w));
    return quoted.join(u' ');
}

} // namespace runner
