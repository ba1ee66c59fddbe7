#pragma once
// Widget-free text rules of the line commands: the go-to box's input, comment toggling.

#include <QByteArray>
#include <QString>
#include <optional>

namespace editing {

// "12" or "12:5" (the full-width colon of a Chinese input method too), both counted from 1.
struct LineColumn {
    long line = 1;
    long column = 1;
};
std::optional<LineColumn> parse_line_column(const QString &text);

// Whole lines (each with its line end, the last one maybe without). When every line that is not
// blank starts with "#" after its indentation, removes that "#" and one space after it; otherwise
// puts "# " after the indentation of every line that is not blank. Blank lines stay as they are.
QByteArray toggle_comment(const QByteArray &lines);

} // namespace editing
