/*
 * Finds the parts of an output line that look like a file name with a line number, by matching two
 * shapes on the raw bytes. Each " line " and then each ')' serves as an anchor, from which a
 * helper works backwards to the name. Matches of the first shape all come before those of the
 * second, whatever their positions in the line.
 */
#include "runner/linereference.h"

#include <climits>
#include <optional>

namespace runner {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a positive decimal int at text[at]; the index after it in `end`.
std::optional<int> readLineNumber(QByteArrayView text, qsizetype at, qsizetype &end) {
    long long value = 0;
    end = at;
    while (end < text.size() && isDigit(text[end])) {
        value = value * 10 + (text[end] - '0');
        // Checked after each digit, so the value cannot overflow however many digits follow; a
        // number too large for int is no match.
        if (value > INT_MAX)
            return std::nullopt;
        ++end;
    }
    if (end == at || value == 0)
        return std::nullopt;
    return int(value);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// "at FILE line N" ending with the " line " at `lineWord`.
std::optional<FileReference> atForm(QByteArrayView text, qsizetype lineWord) {
    qsizetype end = 0;
    const auto number = readLineNumber(text, lineWord + 6, end);
    if (!number)
        return std::nullopt;
    // The nearest "at " before it that starts a word.
    for (qsizetype at = lineWord - 3; at >= 0; --at) {
        if (text[at] != 'a' || text[at + 1] != 't' || text[at + 2] != ' ')
            continue;
        if (at > 0 && !isBlank(text[at - 1]))
            continue;
        const qsizetype start = at + 3;
        // The name would be empty, as when "at" and "line" have just two blanks between them.
        if (start >= lineWord)
            return std::nullopt;
        return FileReference{text.sliced(start, lineWord - start).toByteArray(), *number, start,
                             end - start};
    }
    return std::nullopt;
}

// "(FILE:N)" whose ')' is at `close`.
std::optional<FileReference> parenthesisedForm(QByteArrayView text, qsizetype close) {
    qsizetype digits = close;
    while (digits > 0 && isDigit(text[digits - 1]))
        --digits;
    if (digits == close || digits < 2 || text[digits - 1] != ':')
        return std::nullopt;
    const qsizetype colon = digits - 1;
    qsizetype open = colon;
    // The name cannot hold a parenthesis or a colon, so "(a:b:3)" stops at the first colon and is
    // rejected below.
    while (open > 0 && text[open - 1] != '(' && text[open - 1] != ')' && text[open - 1] != ':')
        --open;
    if (open == 0 || text[open - 1] != '(' || open == colon || isBlank(text[open]))
        return std::nullopt;
    qsizetype end = 0;
    const auto number = readLineNumber(text, digits, end);
    if (!number)
        return std::nullopt;
    // Here the span includes both parentheses: "(x.pl:12)" at the start of a line gives start 0
    // and length 9.
    return FileReference{text.sliced(open, colon - open).toByteArray(), *number, open - 1,
                         close + 1 - (open - 1)};
}

} // namespace

QList<FileReference> find_file_references(QByteArrayView line) {
    QList<FileReference> found;
    for (qsizetype at = line.indexOf(" line "); at >= 0; at = line.indexOf(" line ", at + 1))
        if (auto reference = atForm(line, at))
            found.append(*reference);
    for (qsizetype close = line.indexOf(')'); close >= 0; close = line.indexOf(')', close + 1))
        if (auto reference = parenthesisedForm(line, close))
            found.append(*reference);
    return found;
}

} // namespace runner
