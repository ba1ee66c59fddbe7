/*
 * Turns library descriptions into call tips and picks the called name out of Perl text, working on
 * bytes throughout. HelpIndex resolves a name to the library's spelling, fetches and parses its
 * description on first use and keeps the result. build_call_tip() then compares the typed argument
 * count with the count of each usage form. Both counts come from scan_call(), so a form and the
 * code being typed are measured by the same rules.
 */
#include "help/helpentry.h"

#include "text/encoding.h"

namespace help {

namespace {

const QByteArray kUsage = QByteArrayLiteral("用法：");
const QByteArray kMeaning = QByteArrayLiteral("说明：");
const QByteArray kFormSeparator = QByteArrayLiteral("；");
const QByteArray kFullStop = QByteArrayLiteral("。");

} // namespace

bool is_name_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_';
}

HelpEntry parse_help_entry(const QByteArray &name, const QByteArray &description) {
    HelpEntry entry;
    entry.name = name;
    for (QByteArray line : description.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(kUsage)) {
            qsizetype from = kUsage.size();
            // The last form ends at the line's end, which puts from behind line.size() and stops
            // the loop; blank pieces, as after a closing "；", are dropped.
            while (from <= line.size()) {
                qsizetype to = line.indexOf(kFormSeparator, from);
                if (to < 0)
                    to = line.size();
                const QByteArray form = line.mid(from, to - from).trimmed();
                if (!form.isEmpty())
                    entry.forms.push_back(form);
                from = to + kFormSeparator.size();
            }
        } else if (line.startsWith(kMeaning) && entry.summary.isEmpty()) {
            // The first non-empty meaning wins, whereas forms collect from all usage lines.
            QByteArray meaning = line.mid(kMeaning.size()).trimmed();
            const qsizetype stop = meaning.indexOf(kFullStop);
            if (stop >= 0)
                meaning.truncate(stop + kFullStop.size());
            entry.summary = meaning;
        }
    }
    return entry;
}

int argument_count(const QByteArray &form) {
    // The name ends at the first blank or opening bracket.
    qsizetype i = 0;
    while (i < form.size() && form[i] != ' ' && form[i] != '(')
        ++i;
    const QByteArray rest = form.mid(i).trimmed();
    if (rest.isEmpty() || rest == "()")
        return 0;
    // For "open(FH, MODE)" the rest without its bracket is "FH, MODE)", and the scan stops at the
    // unmatched ")" with one comma: two arguments.
    return arguments_typed(rest.startsWith('(') ? rest.mid(1) : rest);
}

// Walks once over the text. For "$x, 'a,b', [1,2" it counts two commas: the quoted one is skipped
// and the one behind "[" stands at depth 1.
CallScan scan_call(const QByteArray &callText) {
    CallScan scan;
    int depth = 0;
    char quote = 0;
    for (qsizetype i = 0; i < callText.size(); ++i) {
        const char c = callText[i];
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c != ' ' && c != '\t')
            scan.anything = true;
        switch (c) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '(':
        case '[':
        case '{':
            ++depth;
            break;
        case ')':
        case ']':
        case '}':
            if (depth == 0) {
                scan.closed = true; // this bracket closes the call itself
                return scan;
            }
            --depth;
            break;
        case ',':
            if (depth == 0)
                ++scan.commas;
            break;
        case ';':
            // A ";" inside a block argument stands at depth 1 or more and does not end the call.
            if (depth == 0)
                scan.endsStatement = true;
            break;
        default:
            break;
        }
    }
    return scan;
}

int arguments_typed(const QByteArray &callText) {
    const CallScan scan = scan_call(callText);
    // "$a," already counts as two, since the caret is then in the second argument.
    return scan.anything ? scan.commas + 1 : 0;
}

CallTip build_call_tip(const HelpEntry &entry, int argumentsTyped) {
    CallTip tip;
    // The form that fits best: the fewest arguments that still take all typed ones, else the
    // form with the most.
    int chosen = -1;
    int chosenCount = 0;
    int longest = -1;
    int longestCount = -1;
    for (int i = 0; i < static_cast<int>(entry.forms.size()); ++i) {
        const int count = argument_count(entry.forms[i]);
        if (count > longestCount) {
            longest = i;
            longestCount = count;
        }
        // For forms taking 1, 2 and 3 arguments, two typed ones choose the second; four choose
        // none, so the third is used as the longest. The strict comparisons keep the first of
        // equal forms.
        if (count >= argumentsTyped && (chosen < 0 || count < chosenCount)) {
            chosen = i;
            chosenCount = count;
        }
    }
    if (chosen < 0)
        chosen = longest;
    for (int i = 0; i < static_cast<int>(entry.forms.size()); ++i) {
        if (!tip.text.isEmpty())
            tip.text += '\n';
        if (i == chosen)
            tip.highlightStart = static_cast<int>(tip.text.size());
        tip.text += entry.forms[i];
        if (i == chosen)
            tip.highlightEnd = static_cast<int>(tip.text.size());
    }
    if (!entry.summary.isEmpty()) {
        if (!tip.text.isEmpty())
            tip.text += '\n';
        tip.text += entry.summary;
    }
    return tip;
}

// Goes backwards part by part: in "File::Spec->catfile" start moves from 19 to 12, over "->" to
// 10, to 6, over "::" to 4 and to 0.
QByteArray name_before(const QByteArray &text) {
    qsizetype start = text.size();
    for (;;) {
        qsizetype i = start;
        while (i > 0 && is_name_byte(text[i - 1]))
            --i;
        if (i == start)
            break; // no name part here
        start = i;
        if (start >= 2 && text[start - 1] == ':' && text[start - 2] == ':')
            start -= 2;
        else if (start >= 2 && text[start - 1] == '>' && text[start - 2] == '-')
            start -= 2;
        else
            break;
    }
    // A separator left at the front belongs to no name part.
    while (start < text.size() && !is_name_byte(text[start]))
        ++start;
    const QByteArray name = text.mid(start);
    if (name.isEmpty() || (name[0] >= '0' && name[0] <= '9'))
        return {};
    // "$x->method(" is a method call on a variable, not a library name.
    if (start > 0 && (text[start - 1] == '$' || text[start - 1] == '@' || text[start - 1] == '%' ||
                      text[start - 1] == '&'))
        return {};
    return name;
}

void HelpIndex::reset(const std::vector<QByteArray> &names, DescriptionSource source) {
    m_names.clear();
    m_folded.clear();
    m_entries.clear();
    m_source = std::move(source);
    for (const QByteArray &name : names) {
        if (name.isEmpty())
            continue;
        m_names.insert(name, true);
        const QByteArray folded = text::asciiLower(name);
        // Names that differ only in case share one folded key; the first one passed in keeps it.
        if (!m_folded.contains(folded))
            m_folded.insert(folded, name);
    }
}

// The names and the source stay, so the next find() reads the description anew. Pointers returned
// earlier are no longer valid.
void HelpIndex::forget() {
    m_entries.clear();
}

std::optional<QByteArray> HelpIndex::library_name(const QByteArray &name) const {
    if (m_names.contains(name))
        return name;
    const auto it = m_folded.constFind(text::asciiLower(name));
    if (it != m_folded.constEnd())
        return *it;
    return std::nullopt;
}

// The returned pointer points into m_entries and may be invalidated by the next insertion, so copy
// the entry to keep it.
const HelpEntry *HelpIndex::find(const QByteArray &name) {
    const std::optional<QByteArray> known = library_name(name);
    if (!known)
        return nullptr;
    auto it = m_entries.find(*known);
    if (it == m_entries.end()) {
        std::optional<HelpEntry> entry;
        if (m_source) {
            if (const std::optional<QByteArray> description = m_source(*known)) {
                HelpEntry parsed = parse_help_entry(*known, *description);
                if (!parsed.forms.empty())
                    entry = std::move(parsed);
            }
        }
        // A failure is stored too, as an empty optional, so a name without usage does not ask the
        // source again until the entries are cleared.
        it = m_entries.insert(*known, std::move(entry));
    }
    return it->has_value() ? &**it : nullptr;
}

} // namespace help
