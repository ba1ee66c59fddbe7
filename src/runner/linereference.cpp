#include "runner/linereference.h"

#include <climits>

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
        if (value > INT_MAX)
            return std::nullopt;
        ++end;
    }
    if (end == at || value == 0)
        return std::nullopt;
    return int(value);
}

// The start of the path token that ends at `nameStart` with the file name: the name itself, or
// a directory part before it ("./", "/home/u/").
qsizetype pathStart(QByteArrayView text, qsizetype nameStart) {
    if (nameStart == 0 || text[nameStart - 1] != '/')
        return nameStart;
    qsizetype start = nameStart - 1;
    while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\t' &&
           text[start - 1] != '(' && text[start - 1] != '"' && text[start - 1] != '\'')
        --start;
    return start;
}

} // namespace

std::optional<LineReference> find_line_reference(QByteArrayView line, QByteArrayView script) {
    if (script.isEmpty())
        return std::nullopt;
    for (qsizetype at = line.indexOf(script); at >= 0; at = line.indexOf(script, at + 1)) {
        const qsizetype start = pathStart(line, at);
        const qsizetype after = at + script.size();
        const QByteArrayView rest = line.sliced(after);
        qsizetype end = 0;
        // perl's messages: "... at _tmp.pl line 12." / ", near ..." / ", <STDIN> line 1."
        if (start >= 3 && line.sliced(start - 3, 3) == "at " && rest.startsWith(" line ")) {
            if (const auto number = readLineNumber(line, after + 6, end))
                return LineReference{*number, start, end - start};
        }
        // The debugger's and caller's form: "main::(_tmp.pl:12):"
        if (start >= 1 && line[start - 1] == '(' && rest.startsWith(':')) {
            if (const auto number = readLineNumber(line, after + 1, end);
                number && end < line.size() && line[end] == ')')
                return LineReference{*number, start - 1, end + 1 - (start - 1)};
        }
    }
    return std::nullopt;
}

} // namespace runner
