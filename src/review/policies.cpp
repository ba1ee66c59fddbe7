/*
 * Turns a line-based text table into PolicyExplanation entries and finds them by policy name.
 * parse_policy_table walks the text once, filling one entry at a time and collecting errors beside
 * the good entries instead of giving up. builtin_policies parses the bundled resource on its first
 * call and keeps the list; policy_explanation builds a name index over that same list and hands
 * out pointers into it. explanation_lines then lays an entry out for display.
 */
#include "review/policies.h"

#include <QFile>
#include <QHash>
#include <utility>

namespace review {

namespace {

const QString kPrefix = QStringLiteral("Perl::Critic::Policy::");
const QString kSnippetIndent = QStringLiteral("    ");

// The fields that must be there; the rest may be missing.
QStringList missingFields(const PolicyExplanation &e) {
    QStringList missing;
    const std::pair<const char *, const QString *> required[] = {
        {"policy", &e.policy}, {"what", &e.what},   {"why", &e.why},
        {"fix", &e.fix},       {"wrong", &e.wrong}, {"right", &e.right}};
    // A field holding only blanks counts as missing. Severity is not listed here because
    // parse_policy_table checks it as a number.
    for (const auto &[name, value] : required)
        if (value->trimmed().isEmpty())
            missing << QString::fromLatin1(name);
    return missing;
}

// A snippet as shown: one line after its label, or under it, indented, when it has several.
QStringList snippetLines(const QString &label, const QString &snippet) {
    // split() returns at least one element, so a size of 1 means there is no line break. A snippet
    // of the two lines a and b gives three lines: the label, then each of them indented.
    const QStringList lines = snippet.split(u'\n');
    if (lines.size() == 1)
        return {label + snippet};
    QStringList shown{label};
    for (const QString &line : lines)
        shown << kSnippetIndent + line;
    return shown;
}

} // namespace

PolicyTableLoad parse_policy_table(const QString &text, const QString &source) {
    PolicyTableLoad load;
    PolicyExplanation current;
    bool open = false;
    QString severityText;
    QString *snippet = nullptr; // the snippet that '|' lines go on with
    auto error = [&](int line, const QString &reason) {
        load.errors << QStringLiteral("%1 line %2: %3").arg(source).arg(line).arg(reason);
    };
    // Closes the entry being filled: stores it if complete, reports it otherwise. It runs at a
    // blank line, at the next policy field and at the end of the text, so with no entry open it
    // must do nothing but forget the snippet.
    auto finish = [&] {
        snippet = nullptr;
        if (!open)
            return;
        bool ok = false;
        // toInt() also sets ok to false for an empty string, so an entry without a severity field
        // is reported as having a bad severity.
        current.severity = severityText.toInt(&ok);
        const QStringList missing = missingFields(current);
        if (!missing.isEmpty())
            error(current.sourceLine,
                  QStringLiteral("entry lacks the field(s) %1").arg(missing.join(u", ")));
        else if (!ok || current.severity < 1 || current.severity > 5)
            error(current.sourceLine, QStringLiteral("entry has a bad severity"));
        else
            load.entries << current;
        current = PolicyExplanation();
        severityText.clear();
        open = false;
    };

    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString &raw = lines.at(i);
        // Snippets are Perl: their lines may start with '#' or end in blanks.
        if (raw.startsWith(u'|')) {
            if (!snippet)
                error(i + 1, QStringLiteral("'|' line with no snippet above it"));
            else
                *snippet += u'\n' + raw.mid(1);
            continue;
        }
        const QString line = raw.trimmed();
        // Skipping a comment leaves snippet set, so '|' lines after it still go on with the
        // snippet above.
        if (line.startsWith(u'#'))
            continue;
        // A blank line ends the entry, so an empty line inside a snippet has to be written as a
        // lone '|', which adds just a line break.
        if (line.isEmpty()) {
            finish();
            continue;
        }
        snippet = nullptr;
        const qsizetype colon = line.indexOf(u':');
        // Catches both a line without a colon (-1) and one with nothing before it (0).
        if (colon <= 0) {
            error(i + 1, QStringLiteral("expected \"field: text\""));
            continue;
        }
        const QString field = line.left(colon);
        QString value = line.mid(colon + 1).trimmed();
        QString *target = nullptr;
        if (field == u"policy") {
            finish();
            open = true;
            current.sourceLine = i + 1;
            target = &current.policy;
        } else if (!open) {
            error(i + 1, QStringLiteral("field before any policy"));
            continue;
        } else if (field == u"severity") {
            target = &severityText;
        } else if (field == u"what") {
            target = &current.what;
        } else if (field == u"why") {
            target = &current.why;
        } else if (field == u"fix") {
            target = &current.fix;
        } else if (field == u"wrong" || field == u"right") {
            target = field == u"wrong" ? &current.wrong : &current.right;
            // Blanks at the end may be what the snippet shows.
            const qsizetype from = raw.indexOf(u':') + 1;
            value = raw.mid(from);
            while (value.startsWith(u' ') || value.startsWith(u'\t'))
                value.remove(0, 1);
            // Splitting at '\n' leaves the '\r' of a "\r\n" line end in raw, and it is no part of
            // the snippet.
            if (value.endsWith(u'\r'))
                value.chop(1);
            snippet = target;
        } else if (field == u"file") {
            target = &current.file;
        } else if (field == u"unchecked") {
            target = &current.unchecked;
        } else {
            error(i + 1, QStringLiteral("unknown field \"%1\"").arg(field));
            continue;
        }
        if (!target->isEmpty())
            error(i + 1, QStringLiteral("field \"%1\" given twice").arg(field));
        *target = value;
    }
    // The last entry may have no blank line after it.
    finish();
    return load;
}

// The list is const and lives until the program exits, so pointers to its entries stay valid for
// callers. If the resource cannot be opened it is empty, and every lookup finds nothing.
const QList<PolicyExplanation> &builtin_policies() {
    static const QList<PolicyExplanation> table = [] {
        QFile file(QStringLiteral(":/review/policies.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QList<PolicyExplanation>();
        const PolicyTableLoad load = parse_policy_table(QString::fromUtf8(file.readAll()));
        // The data test fails on these; a broken entry is left out rather than shown half.
        for (const QString &error : load.errors)
            qWarning("%s", qPrintable(error));
        return load.entries;
    }();
    return table;
}

const PolicyExplanation *policy_explanation(const QString &name) {
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> byName;
        const QList<PolicyExplanation> &table = builtin_policies();
        // If two entries name the same policy, insert() replaces the value and the later entry is
        // the one found.
        for (qsizetype i = 0; i < table.size(); ++i)
            byName.insert(table.at(i).policy, i);
        return byName;
    }();
    const QString key = name.startsWith(kPrefix) ? name.mid(kPrefix.size()) : name;
    const auto found = index.constFind(key);
    return found == index.constEnd() ? nullptr : &builtin_policies().at(*found);
}

QStringList explanation_lines(const PolicyExplanation &entry) {
    QStringList lines{entry.what, QStringLiteral("原因：") + entry.why,
                      QStringLiteral("改法：") + entry.fix};
    lines << snippetLines(QStringLiteral("错误写法："), entry.wrong)
          << snippetLines(QStringLiteral("正确写法："), entry.right);
    return lines;
}

} // namespace review
