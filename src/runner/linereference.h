#pragma once
// Where an output line names a line of the script perl ran: "at _tmp.pl line 12." and perl's
// "(_tmp.pl:12)".

#include <QByteArrayView>
#include <optional>

namespace runner {

struct LineReference {
    int line = 0;        // 1-based line of the script
    qsizetype start = 0; // the reference's text in the output line ("_tmp.pl line 12")
    qsizetype length = 0;
    friend bool operator==(const LineReference &, const LineReference &) = default;
};

// The first reference to `script` in one line of output (UTF-8, line end optional). The file
// name may carry a directory ("./_tmp.pl"); a name that merely ends the same way
// ("my_tmp.pl") does not count, nor does a line number of 0 or one too large for an int.
std::optional<LineReference> find_line_reference(QByteArrayView outputLine,
                                                 QByteArrayView script = "_tmp.pl");

} // namespace runner
