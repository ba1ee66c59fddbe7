#pragma once
// Where an output line names a line of a file: perl's "at FILE line 12." and "(FILE:12)".

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace runner {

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
