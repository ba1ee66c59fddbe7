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

} // namespace diagnostics
