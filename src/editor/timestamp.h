#pragma once

#include <QByteArray>
#include <QDateTime>

namespace editor {

// "#" + Y/M/D- + H:M:S without leading zeros and without zero time parts at the end, + lineEnd
// (the document's own line end).
QByteArray time_stamp_line(const QDateTime &localTime, const QByteArray &lineEnd);
QByteArray time_stamp_line(const QByteArray &lineEnd); // from the local clock, to the second

} // namespace editor
