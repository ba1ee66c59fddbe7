#pragma once
// The table of perl's messages with their Chinese explanations, read from its text form.

#include <QList>
#include <QString>
#include <QStringList>

namespace diagnostics {

// Error or warning, as the status line counts them.
enum class Severity { Error, Warning };

struct DiagnosticEntry {
    QString messageTemplate; // perl's text with its printf placeholders (%s, %d, ...)
    QString kind;            // perl's class letter and warning categories, e.g. "W uninitialized"
    QString meaning;         // one line in Chinese
    QString cause;
    QString fix;
    int sourceLine = 0; // line of the "template:" field in the table file

    // W, D and S are warnings perl goes on after; F, P, X and A end the program.
    Severity severity() const;
};

struct TableLoad {
    QList<DiagnosticEntry> entries;
    QStringList errors; // "line N: reason" for every malformed or incomplete entry
};

// Parses the table's text form (described at the top of data/diagnostics/messages.txt).
TableLoad parse_table(const QString &text);

// The table built into the program. Loaded once; an entry with errors is left out.
const QList<DiagnosticEntry> &builtin_table();

// The explanation shown under a message: meaning, cause and fix, one per line.
QStringList explanation_lines(const DiagnosticEntry &entry);

} // namespace diagnostics
