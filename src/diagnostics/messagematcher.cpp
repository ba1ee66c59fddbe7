/*
 * Turns each table template into an anchored regular expression and finds the most specific one
 * that fits a message. The constructor compiles every template and sorts their indexes into lists
 * by first word, longest fixed text first. A lookup then tries only the list for the message's
 * first word and the list of templates whose first word contains a '%', and keeps the better of
 * the two hits.
 */
#include "diagnostics/messagematcher.h"

#include <algorithm>

namespace diagnostics {

namespace {

struct Conversion {
    qsizetype length = 0; // characters from the '%' through the conversion letter; 0 if none
    QChar letter;
};

// Reads a printf conversion at text[i] == '%'. Only the letters perl's templates use count, so
// "%ENV" and "%hash" in a template stay plain text. perldiag has no "%%" escape: its "%%s[%s]"
// is a literal '%' before a placeholder.
Conversion readConversion(const QString &text, qsizetype i) {
    qsizetype j = i + 1;
    // Reading past the end gives a null character, which stops every loop below, so a '%' at the
    // end of the text is no conversion.
    auto at = [&](qsizetype k) { return k < text.size() ? text.at(k) : QChar(); };
    while (QStringLiteral("-+ #0").contains(at(j)) && !at(j).isNull())
        ++j;
    while (at(j).isDigit() || at(j) == u'*')
        ++j;
    if (at(j) == u'.') {
        ++j;
        while (at(j).isDigit() || at(j) == u'*')
            ++j;
    }
    if (at(j) == u'l' && at(j + 1) == u'l')
        j += 2;
    else if (at(j) == u'l' || at(j) == u'L' || at(j) == u'q' || at(j) == u'z' || at(j) == u'j')
        ++j;
    // For "%.3s" j now stands on the 's', 3 past the '%', so the length is 4. A length of 0 tells
    // callers to treat the '%' as fixed text.
    const QChar letter = at(j);
    if (letter.isNull() || !QStringLiteral("sdiuoxXcfgep").contains(letter))
        return {};
    return {j - i + 1, letter};
}

QString conversionPattern(QChar letter) {
    switch (letter.unicode()) {
    case u'd':
    case u'i':
        return QStringLiteral("-?\\d+");
    case u'u':
    case u'o':
        return QStringLiteral("\\d+");
    case u'x':
    case u'X':
        return QStringLiteral("(?:0[xX])?[0-9a-fA-F]+");
    case u'c':
        return QStringLiteral(".");
    default: // %s, %p, %f, %g, %e: any text, possibly empty
        return QStringLiteral(".*?");
    }
}

// Counts the characters outside conversions: "Can't locate %s" gives 13, the space before the '%'
// included.
int fixedLength(const QString &messageTemplate) {
    int fixed = 0;
    for (qsizetype i = 0; i < messageTemplate.size(); ++i) {
        if (messageTemplate.at(i) == u'%') {
            const Conversion c = readConversion(messageTemplate, i);
            if (c.length > 0) {
                // One less than the length, because the loop's own ++i takes the last step.
                i += c.length - 1;
                continue;
            }
        }
        ++fixed;
    }
    return fixed;
}

QString firstWord(QStringView text) {
    const qsizetype space = text.indexOf(u' ');
    return (space < 0 ? text : text.left(space)).toString();
}

} // namespace

QString MessageMatcher::template_pattern(const QString &messageTemplate) {
    QString body = messageTemplate;
    // The final full stop is optional: perl drops it when it appends " at FILE line N."
    if (body.endsWith(u'.'))
        body.chop(1);
    QString pattern = QStringLiteral("^");
    QString literal;
    // Fixed text is gathered and escaped in one piece, so brackets or dots in a template match
    // only themselves. It must be flushed before a conversion's pattern is added, or the parts
    // would change order.
    auto flush = [&] {
        pattern += QRegularExpression::escape(literal);
        literal.clear();
    };
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i) == u'%') {
            const Conversion c = readConversion(body, i);
            if (c.length > 0) {
                flush();
                pattern += conversionPattern(c.letter);
                i += c.length - 1;
                continue;
            }
        }
        literal += body.at(i);
    }
    flush();
    return pattern + QStringLiteral("\\.?$");
}

MessageMatcher::MessageMatcher(QList<DiagnosticEntry> entries) : entries_(std::move(entries)) {
    for (int i = 0; i < entries_.size(); ++i) {
        const QString &t = entries_.at(i).messageTemplate;
        // With this option a %s or %c can also match a newline inside the message.
        QRegularExpression expression(template_pattern(t),
                                      QRegularExpression::DotMatchesEverythingOption);
        expression.optimize();
        // compiled_[i] belongs to entries_[i], and the lists hold such indexes; the sorts below
        // reorder only the lists, so the pairing stays intact.
        compiled_.append({expression, fixedLength(t), i});
        const QString word = firstWord(t);
        if (word.contains(u'%'))
            unindexed_.append(i);
        else
            byFirstWord_[word].append(i);
    }
    // The sort is stable, so templates with equally long fixed text keep their table order and the
    // earlier one is tried first.
    auto byFixedLength = [this](int a, int b) {
        return compiled_.at(a).fixedLength > compiled_.at(b).fixedLength;
    };
    for (QList<int> &list : byFirstWord_)
        std::stable_sort(list.begin(), list.end(), byFixedLength);
    std::stable_sort(unindexed_.begin(), unindexed_.end(), byFixedLength);
}

const MessageMatcher::Compiled *MessageMatcher::bestIn(const QList<int> &candidates,
                                                       QStringView message) const {
    // The candidates come longest first, so the first hit is the best in this list and the search
    // can end there.
    for (int index : candidates) {
        const Compiled &c = compiled_.at(index);
        if (c.expression.match(message).hasMatch())
            return &c;
    }
    return nullptr;
}

// The returned pointer leads into entries_, so it must not be used after this matcher is gone.
const DiagnosticEntry *MessageMatcher::match(QStringView message) const {
    const Compiled *best = nullptr;
    const auto bucket = byFirstWord_.constFind(firstWord(message));
    if (bucket != byFirstWord_.constEnd())
        best = bestIn(*bucket, message);
    const Compiled *other = bestIn(unindexed_, message);
    // Both lists must be searched, as a template starting with a placeholder may have more fixed
    // text. On a tie the hit from the first-word list stays.
    if (other && (!best || other->fixedLength > best->fixedLength))
        best = other;
    return best ? &entries_.at(best->entry) : nullptr;
}

const MessageMatcher &builtin_matcher() {
    static const MessageMatcher matcher(builtin_table());
    return matcher;
}

} // namespace diagnostics
