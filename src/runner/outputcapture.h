#pragma once
// Runs a command through the shell and collects everything it writes, without blocking the
// event loop.

#include "runner/outputbuffer.h"
#include "text/encoding.h"

#include <QString>

namespace runner {

struct CapturedOutput {
    OutputBuffer output;  // standard output and standard error, in the order written
    bool complete = true; // false when memory ran out; what did not fit was read and dropped
    bool started = false; // false when the shell could not be started
    QString error;        // why it did not start
};

// Runs `shell -c command` with standard input from /dev/null, standard output and standard
// error merged on one pipe, and the current directory and environment inherited. Waits in a
// nested event loop, so other handlers run meanwhile, until the shell ends; a background child
// that still holds the pipe does not extend the wait. Output already in the pipe when the shell
// ends is collected.
CapturedOutput capture_output(const QString &command,
                              const QString &shell = QStringLiteral("/bin/sh"));

// Output bytes -> text for the output box, decoded in the script's encoding. A NUL becomes
// U+2400 (a visible NUL sign) so that it shows where it was.
QString decode_output(QByteArrayView output, text::Encoding encoding);

} // namespace runner
