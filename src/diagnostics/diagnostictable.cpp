/*
 * Turns the table's line-based text into checked entries and keeps one parsed copy for the whole
 * program. A template line opens an entry, later field lines fill it, and a blank line, the next
 * template or the end of the text closes it. A closed entry reaches the result once it passes the
 * completeness and kind checks; otherwise an error with its line number is recorded.
 */
#include "diagnostics/diagnostictable.h"

#include <QFile>

namespace diagnostics {

// Goes by the first character of kind alone; an empty kind counts as F and so gives an error.
Severity DiagnosticEntry::severity() const {
    const QChar letter = kind.isEmpty() ? QChar(u'F') : kind.front();
    return (letter == u'W' || letter == u'D' || letter == u'S') ? Severity::Warning
                                                                : Severity::Error;
}

namespace {

bool isComplete(const DiagnosticEntry &e) {
    return !e.messageTemplate.isEmpty() && !e.kind.isEmpty() && !e.meaning.isEmpty() &&
           !e.cause.isEmpty() && !e.fix.isEmpty();
}

// The class letter must stand alone or be followed by a space: "W" and "W uninitialized" pass,
// "Warning" fails on its second character.
bool validKind(const QString &kind) {
    static const QString letters = QStringLiteral("WDSFPXA");
    return !kind.isEmpty() && letters.contains(kind.front()) &&
           (kind.size() == 1 || kind.at(1) == u' ');
}

} // namespace

TableLoad parse_table(const QString &text) {
    TableLoad load;
    DiagnosticEntry current;
    bool open = false;
    // Does nothing when no entry is open, so blank lines may repeat. The reset of current keeps an
    // old field from filling a gap in the next entry.
    auto finish = [&] {
        if (!open)
            return;
        if (!isComplete(current))
            load.errors << QStringLiteral("line %1: entry lacks a field").arg(current.sourceLine);
        else if (!validKind(current.kind))
            load.errors << QStringLiteral("line %1: unknown kind \"%2\"")
                               .arg(current.sourceLine)
                               .arg(current.kind);
        else
            load.entries << current;
        current = DiagnosticEntry();
        open = false;
    };

    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'#'))
            continue;
        if (line.isEmpty()) {
            finish();
            continue;
        }
        // Splitting at the first colon lets the value hold colons of its own; a colon at position
        // 0 means an empty field name.
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0) {
            load.errors << QStringLiteral("line %1: expected \"field: text\"").arg(i + 1);
            continue;
        }
        const QString field = line.left(colon);
        const QString value = line.mid(colon + 1).trimmed();
        QString *target = nullptr;
        if (field == u"template") {
            // Stores the previous entry before current is reused, as templates may follow each
            // other without a blank line.
            finish();
            open = true;
            current.sourceLine = i + 1;
            target = &current.messageTemplate;
        } else if (!open) {
            load.errors << QStringLiteral("line %1: field before any template").arg(i + 1);
            continue;
        } else if (field == u"kind") {
            target = &current.kind;
        } else if (field == u"meaning") {
            target = &current.meaning;
        } else if (field == u"cause") {
            target = &current.cause;
        } else if (field == u"fix") {
            target = &current.fix;
        } else {
            load.errors << QStringLiteral("line %1: unknown field \"%2\"").arg(i + 1).arg(field);
            continue;
        }
        if (!target->isEmpty())
            load.errors
                << QStringLiteral("line %1: field \"%2\" given twice").arg(i + 1).arg(field);
        *target = value;
    }
    finish();
    return load;
}

const QList<DiagnosticEntry> &builtin_table() {
    static const QList<DiagnosticEntry> table = [] {
        QFile file(QStringLiteral(":/diagnostics/messages.txt"));
        // If the resource cannot be opened, the table stays empty for the whole run, since this
        // initialiser runs once.
        if (!file.open(QIODevice::ReadOnly))
            return QList<DiagnosticEntry>();
        return parse_table(QString::fromUtf8(file.readAll())).entries;
    }();
    return table;
}

QStringList explanation_lines(const DiagnosticEntry &entry) {
    return {entry.meaning, QStringLiteral("原因：") + entry.cause,
            QStringLiteral("改法：") + entry.fix};
}

} // namespace diagnostics
