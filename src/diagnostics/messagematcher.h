#pragma once
// Finds the table entry whose template a perl message fits.

#include "diagnostics/diagnostictable.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringView>

namespace diagnostics {

class MessageMatcher {
public:
    explicit MessageMatcher(QList<DiagnosticEntry> entries);

    // The entry for a message with its location already taken off ("Illegal division by zero"),
    // or nullptr. When several templates fit, the one with the most fixed text wins, so
    // "Can't locate object method ..." beats "Can't locate %s".
    const DiagnosticEntry *match(QStringView message) const;

    const QList<DiagnosticEntry> &entries() const { return entries_; }

    // The anchored regular expression a template becomes: fixed text matched literally, each
    // printf conversion (%s, %d, %lu, %x, %c, ...) by what it can print.
    static QString template_pattern(const QString &messageTemplate);

private:
    struct Compiled {
        QRegularExpression expression;
        int fixedLength = 0; // characters of fixed text, to rank templates that both fit
        int entry = 0;
    };
    const Compiled *bestIn(const QList<int> &candidates, QStringView message) const;

    QList<DiagnosticEntry> entries_;
    QList<Compiled> compiled_;
    // Templates that start with a fixed word, by that word; the others are tried for every
    // message. Each list is ordered by fixed length, longest first.
    QHash<QString, QList<int>> byFirstWord_;
    QList<int> unindexed_;
};

// A matcher over builtin_table(), built once.
const MessageMatcher &builtin_matcher();

} // namespace diagnostics
