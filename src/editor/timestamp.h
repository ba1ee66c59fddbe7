#pragma once

#include <QByteArray>
#include <QDateTime>

namespace editor {

// "#" + Y/M/D- + H:M:S without leading zeros and without zero time parts at the end, + "\r\n".
QByteArray time_stamp_line(const QDateTime &localTime);
QByteArray time_stamp_line(); // from the local clock, to the second

} // namespace editor
