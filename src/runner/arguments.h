#pragma once
// The run's argument line, split into words the way a POSIX shell splits them (quotes and
// backslashes), with nothing expanded: no variables, globs, "~" or command substitution. The
// words go to perl as argv, never through a shell.

#include <QString>
#include <QStringList>

namespace runner {

struct SplitArguments {
    QStringList words;
    QString error; // in Chinese; empty when the line split
    // Index in the line (a QString index, 0-based) of the quote left open; -1 when none.
    qsizetype quoteIndex = -1;

    bool ok() const { return error.isEmpty(); }
};

// Blanks (space, tab) and line breaks outside quotes separate words. '...' keeps everything
// literally; "..." keeps everything but \\ \" \$ \` and a backslash-newline (removed); outside
// quotes a backslash keeps the next character and a backslash-newline is removed. '' and ""
// make an empty word. Shell operators (| ; > & ...) and '#' are ordinary characters here: no shell
// ever sees the line, so they could only mean themselves.
SplitArguments split_arguments(const QString &line);

// A word written so that split_arguments gives it back unchanged; plain words stay as they are.
QString quote_argument(const QString &word);
// The words quoted and joined with spaces: split_arguments(join_arguments(w)).words == w.
QString join_arguments(const QStringList &words);

} // namespace runner
