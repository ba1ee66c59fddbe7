#include "diagnostics/explainedoutput.h"

namespace diagnostics {

namespace {
LineRole roleOf(ItemKind kind) {
    switch (kind) {
    case ItemKind::Error:
        return LineRole::Error;
    case ItemKind::Warning:
        return LineRole::Warning;
    case ItemKind::Summary:
        return LineRole::Summary;
    case ItemKind::Output:
        break;
    }
    return LineRole::Output;
}
} // namespace

QList<ExplanationNote> explanation_notes(const QList<PerlMessage> &items) {
    QList<ExplanationNote> notes;
    long line = 0;
    for (const PerlMessage &item : items) {
        // parse_messages dropped the CR of each CR LF, so every CR left ends a line of its own.
        line += item.text.count(u'\n') + item.text.count(u'\r');
        if (item.entry && (item.kind == ItemKind::Error || item.kind == ItemKind::Warning))
            notes.append(
                {line, kExplanationIndent +
                           explanation_lines(*item.entry).join(u'\n' + kExplanationIndent)});
        ++line;
    }
    return notes;
}

QList<OutputLine> explained_output(const QList<PerlMessage> &items) {
    QList<OutputLine> lines;
    for (int i = 0; i < items.size(); ++i) {
        const PerlMessage &item = items.at(i);
        const LineRole role = roleOf(item.kind);
        const int message = role == LineRole::Output ? -1 : i;
        for (const QString &line : item.text.split(u'\n'))
            lines.append({line, role, message});
        // The summary lines of a check explain nothing the messages above have not.
        if (item.entry && role != LineRole::Summary)
            for (const QString &line : explanation_lines(*item.entry))
                lines.append({kExplanationIndent + line, LineRole::Explanation, i});
    }
    return lines;
}

} // namespace diagnostics
