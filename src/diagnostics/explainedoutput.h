#pragma once
// perl's output laid out for the output page: each message, then its Chinese explanation on the
// lines below it, indented.

#include "diagnostics/perlmessages.h"

#include <QList>
#include <QString>

namespace diagnostics {

enum class LineRole { Output, Error, Warning, Summary, Explanation };

struct OutputLine {
    QString text;
    LineRole role = LineRole::Output;
    int message = -1; // index of the message this line shows or explains; -1 for plain output
};

// Every line of every item in order; a message the table explains is followed by its meaning,
// cause and fix, each indented by kExplanationIndent. A message without an entry stands alone.
QList<OutputLine> explained_output(const QList<PerlMessage> &items);

inline const QString kExplanationIndent = QStringLiteral("    ");

struct ExplanationNote {
    long line = 0; // the message's last line, counting from 0 at the first line parsed
    QString text;  // its explanation, indented, lines joined by '\n'
};

// The explanations of a run's messages, to be shown beside its output, which stays as the script
// wrote it. Lines are counted as a text view counts them: a CR that no LF follows ends a line
// too, though the messages were split at LFs only.
QList<ExplanationNote> explanation_notes(const QList<PerlMessage> &items);

} // namespace diagnostics
