#include "diagnostics/perlmessages.h"

#include <QHash>
#include <QRegularExpression>

namespace diagnostics {

namespace {

// "MESSAGE at FILE line N[, <FH> line M][.| at EOF| at end of line|, near "TEXT"]". The greedy
// message part makes the last " at " the location, since messages may quote " at " themselves.
const QRegularExpression &locationForm() {
    static const QRegularExpression re(
        QStringLiteral(R"(^(.*) at (.+?) line (\d+)(?:, <[^>]*> (?:line|chunk) \d+)?)"
                       R"((?:\.|, near "(.*)|, at EOF|, at end of line)?$)"));
    return re;
}

// "(FILE:N)", as in the stack lines of the debugger and some modules.
const QRegularExpression &parenthesisedForm() {
    static const QRegularExpression re(QStringLiteral(R"(\(([^():\s][^():]*):(\d+)\))"));
    return re;
}

const QRegularExpression &summaryForm() {
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:.+ had compilation errors\.|.+ syntax OK|.*Execution of .+ aborted due to compilation errors\.)$)"));
    return re;
}

// Continuation lines perl indents under a message: "\t(Missing operator before foo?)",
// "  (Might be a runaway multi-line ...)", Carp's "\tmain::f() called at ...".
bool isContinuation(const QString &line) {
    return line.startsWith(u'\t') || (line.startsWith(u' ') && line.trimmed().startsWith(u'('));
}

// The entry of a hint perl puts in brackets under a message ("(Missing semicolon on previous
// line?)"), tried with and without its brackets since the table lists some either way.
const DiagnosticEntry *hintEntry(const QString &hint, const MessageMatcher &matcher) {
    if (hint.size() < 3 || !hint.startsWith(u'(') || !hint.endsWith(u')'))
        return nullptr;
    if (const DiagnosticEntry *entry = matcher.match(hint))
        return entry;
    return matcher.match(QStringView(hint).sliced(1, hint.size() - 2));
}

// `"x" is not exported by the Y module`: perl names no place; the "Can't continue after import
// errors at FILE line N." that follows the list of such lines does.
bool isExportComplaint(const QString &line) {
    return line.startsWith(u'"') && line.endsWith(QStringLiteral(" module")) &&
           line.contains(QStringLiteral("\" is not exported by the "));
}

} // namespace

QList<PerlMessage> parse_messages(const QString &output, const QString &scriptName, bool failed,
                                  const MessageMatcher &matcher) {
    QList<PerlMessage> items;
    QStringList lines = output.split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();

    bool nearOpen = false; // inside a `near "...` quotation that spans lines
    // A run may print the same message thousands of times: each text is matched once.
    QHash<QString, const DiagnosticEntry *> matched;
    qsizetype lastMessage = -1; // index of the message continuation lines belong to
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        if (nearOpen && lastMessage >= 0) {
            PerlMessage &open = items[lastMessage];
            open.text += u'\n' + line;
            if (line.endsWith(u'"')) {
                open.near += u'\n' + line.chopped(1);
                nearOpen = false;
            } else {
                open.near += u'\n' + line;
            }
            continue;
        }
        if (lastMessage >= 0 && isContinuation(line)) {
            // A hint is explained on its own, at the place of the message it follows.
            const QString body = line.trimmed();
            auto known = matched.constFind(body);
            if (known == matched.constEnd())
                known = matched.insert(body, hintEntry(body, matcher));
            if (const DiagnosticEntry *hint = *known) {
                const PerlMessage &above = items.at(lastMessage);
                PerlMessage item;
                item.text = line;
                item.body = body;
                item.file = above.file;
                item.line = above.line;
                item.namesScript = above.namesScript;
                item.entry = hint;
                item.kind =
                    hint->severity() == Severity::Warning ? ItemKind::Warning : ItemKind::Error;
                items.append(item);
                lastMessage = items.size() - 1;
            } else {
                items[lastMessage].text += u'\n' + line;
            }
            continue;
        }

        PerlMessage item;
        item.text = line;
        // Cheap tests first: a run may print millions of lines, and a long line with many
        // " at " and no " line N" would make the location pattern backtrack a great deal.
        const QRegularExpressionMatch at = line.contains(QStringLiteral(" line "))
                                               ? locationForm().match(line)
                                               : QRegularExpressionMatch();
        if (at.hasMatch()) {
            item.body = at.captured(1);
            item.file = at.captured(2);
            item.line = at.captured(3).toInt();
            if (at.capturedStart(4) >= 0) {
                const QString quoted = at.captured(4);
                if (!quoted.isEmpty() && quoted.endsWith(u'"')) {
                    item.near = quoted.chopped(1);
                } else {
                    item.near = quoted;
                    nearOpen = true;
                }
            }
        } else if (const QRegularExpressionMatch paren = line.contains(scriptName + u':')
                                                             ? parenthesisedForm().match(line)
                                                             : QRegularExpressionMatch();
                   paren.hasMatch() && paren.captured(1) == scriptName) {
            item.body = line;
            item.file = paren.captured(1);
            item.line = paren.captured(2).toInt();
        } else if (isExportComplaint(line)) {
            item.body = line;
            for (qsizetype next = index + 1; next < lines.size(); ++next) {
                if (isExportComplaint(lines.at(next)))
                    continue;
                if (const QRegularExpressionMatch place = locationForm().match(lines.at(next));
                    place.hasMatch()) {
                    item.file = place.captured(2);
                    item.line = place.captured(3).toInt();
                }
                break;
            }
        } else if ((line.endsWith(QStringLiteral("compilation errors.")) ||
                    line.endsWith(QStringLiteral(" syntax OK"))) &&
                   summaryForm().match(line).hasMatch()) {
            item.body = line;
            item.kind = ItemKind::Summary;
        } else {
            items.append(item);
            lastMessage = -1;
            continue;
        }
        item.namesScript = item.line > 0 && item.file == scriptName;
        if (const auto known = matched.constFind(item.body); known != matched.constEnd())
            item.entry = *known;
        else
            item.entry = matched.insert(item.body, matcher.match(item.body)).value();
        // A few entries are warnings with a fatal variant that perl marks "(fatal)".
        const bool fatalVariant = item.body.endsWith(QStringLiteral("(fatal)"));
        if (item.kind != ItemKind::Summary)
            item.kind = (item.entry && item.entry->severity() == Severity::Warning && !fatalVariant)
                            ? ItemKind::Warning
                            : ItemKind::Error;
        items.append(item);
        lastMessage = items.size() - 1;
    }

    // Messages the table does not know: see the header.
    bool lastUnknownSeen = false;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        PerlMessage &m = items[i];
        if (m.entry || (m.kind != ItemKind::Error && m.kind != ItemKind::Warning))
            continue;
        m.kind = (failed && !lastUnknownSeen) ? ItemKind::Error : ItemKind::Warning;
        lastUnknownSeen = true;
    }
    return items;
}

std::optional<Span> near_span(const QString &lineText, const QString &near) {
    const QString whole = near.trimmed();
    if (whole.isEmpty())
        return std::nullopt;
    if (const qsizetype at = lineText.indexOf(whole); at >= 0)
        return Span{at, whole.size()};
    std::optional<Span> best;
    for (const QString &piece : near.split(u'\n')) {
        const QString token = piece.trimmed();
        if (token.isEmpty() || (best && token.size() <= best->length))
            continue;
        if (const qsizetype at = lineText.indexOf(token); at >= 0)
            best = Span{at, token.size()};
    }
    return best;
}

} // namespace diagnostics
