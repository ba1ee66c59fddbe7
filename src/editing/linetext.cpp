/*
 * Reads the go-to box's input and toggles "#" comments on a block of lines, using nothing but the
 * values passed in. toggle_comment splits the block and passes over it twice: the first pass
 * settles one direction for the whole block, the second rewrites the lines.
 */
#include "editing/linetext.h"

#include <QList>
#include <QRegularExpression>

namespace editing {

std::optional<LineColumn> parse_line_column(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,9})\\s*(?:[:：]\\s*(\\d{1,9}))?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Nine digits at most, so toLong cannot overflow even a 32-bit long. "0" is raised to 1, and
    // "12" alone keeps column 1.
    LineColumn at;
    at.line = std::max(1L, m.captured(1).toLong());
    if (m.hasCaptured(2))
        at.column = std::max(1L, m.captured(2).toLong());
    return at;
}

namespace {

qsizetype indentEnd(const QByteArray &line) {
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i;
}

bool isBlank(const QByteArray &line) {
    const qsizetype i = indentEnd(line);
    return i == line.size() || line[i] == '\n' || line[i] == '\r';
}

} // namespace

QByteArray toggle_comment(const QByteArray &lines) {
    QList<QByteArray> parts;
    for (qsizetype start = 0; start < lines.size();) {
        qsizetype nl = lines.indexOf('\n', start);
        nl = nl < 0 ? lines.size() : nl + 1;
        parts.append(lines.mid(start, nl - start));
        start = nl;
    }
    bool allCommented = true;
    bool anyText = false;
    for (const QByteArray &line : parts) {
        if (isBlank(line))
            continue;
        anyText = true;
        if (line[indentEnd(line)] != '#')
            allCommented = false;
    }
    if (!anyText)
        return lines;
    QByteArray out;
    out.reserve(lines.size() + parts.size() * 2);
    for (QByteArray line : parts) {
        if (!isBlank(line)) {
            const qsizetype at = indentEnd(line);
            // "# x" becomes "x" and "#x" becomes "x". The size test covers a "#" that is the very
            // last byte, with no line end behind it.
            if (allCommented)
                line.remove(at, at + 1 < line.size() && line[at + 1] == ' ' ? 2 : 1);
            else
                line.insert(at, "# ");
        }
        out += line;
    }
    return out;
}

} // namespace editing
