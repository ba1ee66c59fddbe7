#pragma once
// Splits what perl wrote into its messages: where each points, what perl quoted, which table
// entry explains it.

#include "diagnostics/messagematcher.h"

#include <QList>
#include <QString>
#include <optional>

namespace diagnostics {

enum class ItemKind {
    Output,  // a line the script printed, or anything else that is not one of perl's messages
    Error,   // a message that ends the compile or the run
    Warning, // a message perl goes on after
    Summary, // "- syntax OK", "- had compilation errors.", "Execution of ... aborted ..."
};

struct PerlMessage {
    ItemKind kind = ItemKind::Output;
    QString text; // as perl wrote it, with its continuation lines, joined by '\n'
    QString body; // the message without " at FILE line N..." (what the table is matched on)
    QString file; // the file the message names; empty when it names none
    int line = 0; // line number in that file, counting from 1; 0 when none
    QString near; // the text perl quotes in `near "..."`, possibly several lines
    bool namesScript = false;               // file is the script itself, so its line can be marked
    const DiagnosticEntry *entry = nullptr; // the explanation, or nullptr when the table has none
};

// Parses perl's output. scriptName is the name perl gives the script ("-" when it was read from
// standard input, "_tmp.pl" for a run). A message with no table entry counts as an error when
// `failed` (perl exited with a non-zero status) and it is the last such message, otherwise as a
// warning: perl's last words before giving up are the reason it gave up.
QList<PerlMessage> parse_messages(const QString &output, const QString &scriptName, bool failed,
                                  const MessageMatcher &matcher = builtin_matcher());

struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Where the text perl quoted in `near "..."` stands on the named line: the whole quotation, or
// else the longest of its lines found there. Nothing when it cannot be found.
std::optional<Span> near_span(const QString &lineText, const QString &near);

} // namespace diagnostics
