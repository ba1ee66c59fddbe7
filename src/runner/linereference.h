#pragma once
// Where an output line names a line of the script perl ran: "at _tmp.pl line 12." and perl's
// "(_tmp.pl:12)".

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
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

struct FileReference {
    QByteArray file;     // as the output names it: a path, relative or absolute, or a name
    int line = 0;        // 1-based
    qsizetype start = 0; // the reference's text in the output line ("lib/My/Util.pm line 3")
    qsizetype length = 0;
};

// Every place in one line of output that may name a file and a line, whatever the file, in order:
// perl's "at FILE line N" (the nearest " at " before " line N" starts the name, so names with
// blanks work) and "(FILE:N)". Whether FILE is a file at all is for the caller to decide: in
// "at x.pl line 3, <STDIN> line 2." the second candidate names "x.pl line 3, <STDIN>".
QList<FileReference> find_file_references(QByteArrayView outputLine);

} // namespace runner
