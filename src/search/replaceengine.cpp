/*
 * Compiles a typed find text into a Boost.Regex pattern and runs it over a document's bytes,
 * forwards, backwards or as a replacement of a whole range. The TextPattern constructor leaves
 * either a compiled regex or an error text, and the two finds and replace_all check which before
 * they search. Searches take their match flags from flagsFor, so that a range inside the document
 * is not mistaken for the whole of it. A replacement text is cut into pieces by parse_replacement
 * and filled in per match by append_pieces. Boost throws std::runtime_error when a match grows too
 * complex; the searching methods turn that into a return value.
 */
#include "search/replaceengine.h"

#include <stdexcept>

namespace search {

namespace {

using Flags = boost::regex_constants::match_flag_type;

QString syntaxReason(boost::regex_constants::error_type code) {
    namespace rc = boost::regex_constants;
    switch (code) {
    case rc::error_paren:
        return QStringLiteral("圆括号不配对");
    case rc::error_brack:
        return QStringLiteral("方括号不配对");
    case rc::error_brace:
        return QStringLiteral("花括号不配对");
    case rc::error_badbrace:
        return QStringLiteral("花括号中的重复次数无效");
    case rc::error_escape:
        return QStringLiteral("反斜杠转义无效");
    case rc::error_backref:
        return QStringLiteral("反向引用的分组不存在");
    case rc::error_range:
        return QStringLiteral("字符范围无效");
    case rc::error_ctype:
        return QStringLiteral("字符类名称无效");
    case rc::error_collate:
        return QStringLiteral("排序元素名称无效");
    case rc::error_badrepeat:
        return QStringLiteral("重复符号前面没有可重复的内容");
    case rc::error_complexity:
    case rc::error_stack:
        return QStringLiteral("表达式过于复杂");
    default:
        return QStringLiteral("表达式的写法无效");
    }
}

// The pattern as Boost sees it: a plain text is escaped, a whole word is fenced by look-arounds
// (not \b, which would demand a word character at each end of the text).
std::string boostPattern(const QByteArray &utf8, PatternOptions options) {
    std::string p;
    if (options.regularExpression) {
        p = utf8.toStdString();
    } else {
        // Escaping byte by byte is enough in UTF-8, because these symbols are ASCII and no byte of
        // a longer character is. "a.b" becomes "a\.b".
        for (char c : utf8) {
            if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
                p += '\\';
            p += c;
        }
    }
    // The (?:...) holds alternatives together: without it "a|b" would fence only the left of "a"
    // and the right of "b". Being non-capturing, it also leaves the group numbers as the user
    // counts them.
    if (options.wholeWord)
        p = "(?<![[:word:]])(?:" + p + ")(?![[:word:]])";
    return p;
}

// Match flags for a search inside [from, to) of doc: Perl's "." stops at a line end, and the
// bytes around the range tell whether a line or word ends there.
Flags flagsFor(std::string_view doc, long from, long to) {
    Flags flags = boost::match_default | boost::match_not_dot_newline;
    // Lets Boost look at the byte before the range, so that "^" matches at from only if a line
    // really starts there.
    if (from > 0)
        flags |= boost::match_prev_avail;
    // With doc "ab" and the range [0, 1) the next byte is "b", so "a$" must not match. When to is
    // the document's size, the end is a real one and no flag is needed.
    if (to < static_cast<long>(doc.size())) {
        const char next = doc[static_cast<size_t>(to)];
        if (next != '\n' && next != '\r')
            flags |= boost::match_not_eol;
        flags |= boost::match_not_eob;
    }
    return flags;
}

} // namespace

QString complexity_message() {
    return QStringLiteral("正则表达式过于复杂，匹配次数超出了限度，搜索已停止，没有做任何替换。"
                          "请改写表达式，避免嵌套的重复（如 (a+)+）。");
}

// Ends in one of two states: m_error empty and m_regex compiled, or m_error set and m_regex empty.
// valid() looks at m_error alone.
TextPattern::TextPattern(const QString &text, PatternOptions options) : m_options(options) {
    if (text.isEmpty()) {
        m_error = QStringLiteral("查找内容为空，请输入要查找的内容。");
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    boost::regex::flag_type syntax = boost::regex::perl;
    if (!options.matchCase)
        syntax |= boost::regex::icase;
    PatternOptions alone = options;
    alone.wholeWord = false;
    try {
        // The text alone first: fenced for whole words, a broken pattern could still parse (an
        // open "[" would take the fence in), and the error position would count the fence.
        m_regex.assign(boostPattern(utf8, alone), syntax);
        if (options.wholeWord)
            m_regex.assign(boostPattern(utf8, options), syntax);
    } catch (const boost::regex_error &e) {
        // Boost counts bytes of the pattern; the user counts characters of the text. A misplaced
        // repeat is reported after it, the user looks for the symbol itself.
        long pos = static_cast<long>(e.position());
        if (e.code() == boost::regex_constants::error_badrepeat && pos > 0)
            --pos;
        pos = std::clamp(pos, 0L, static_cast<long>(utf8.size()));
        // Position 3 in "你*" lies behind the three bytes of "你": one character precedes it, so the
        // message names character 2.
        const long chars = QString::fromUtf8(utf8.left(pos)).size();
        const QString where = pos >= utf8.size() ? QStringLiteral("表达式末尾")
                                                 : QStringLiteral("第 %1 个字符处").arg(chars + 1);
        m_error =
            QStringLiteral("正则表达式有误：%1（出错位置：%2）").arg(syntaxReason(e.code()), where);
        m_regex = boost::regex();
    }
}

TextMatch TextPattern::find_forward(std::string_view doc, long from, long to) const {
    if (!valid() || from > to)
        return {};
    boost::cmatch m;
    try {
        if (boost::regex_search(doc.data() + from, doc.data() + to, m, m_regex,
                                flagsFor(doc, from, to)))
            return {m[0].first - doc.data(), m[0].second - doc.data(), {}};
    } catch (const std::runtime_error &) {
        // A start of -1 keeps found() false; the error text tells giving up from a plain miss.
        return {-1, -1, complexity_message()};
    }
    return {};
}

// Here from is the upper bound and to the lower. The range is walked forwards from to and the last
// hit kept: "aa" in "aaaa" hits at 0 and 2, and [2, 4) is returned.
TextMatch TextPattern::find_backward(std::string_view doc, long from, long to) const {
    if (!valid() || to > from)
        return {};
    TextMatch last;
    try {
        boost::cregex_iterator it(doc.data() + to, doc.data() + from, m_regex,
                                  flagsFor(doc, to, from));
        for (; it != boost::cregex_iterator(); ++it) {
            last = {(*it)[0].first - doc.data(), (*it)[0].second - doc.data(), {}};
        }
    } catch (const std::runtime_error &) {
        return {-1, -1, complexity_message()};
    }
    return last;
}

// Collects literal bytes until a group reference flushes them: "a$1b" gives "a", 1, "b".
std::vector<TextPattern::Piece> TextPattern::parse_replacement(const QString &replacement) const {
    const QByteArray r = replacement.toUtf8();
    std::vector<Piece> pieces;
    QByteArray literal;
    auto flush = [&] {
        if (!literal.isEmpty())
            pieces.emplace_back(std::exchange(literal, {}));
    };
    auto group = [&](int n) {
        flush();
        pieces.emplace_back(n);
    };
    // For a plain find text the replacement goes in as typed, so "$1" stays those two characters.
    if (!m_options.regularExpression) {
        pieces.emplace_back(r);
        return pieces;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char c = r[i];
        const char next = i + 1 < r.size() ? r[i + 1] : '\0';
        if (c == '$' && isDigit(next)) {
            int n = 0;
            // Takes all digits that follow, so "$12" is group 12. The bound ends the loop with n
            // at 999999 at most, which cannot overflow; further digits become literal text.
            while (i + 1 < r.size() && isDigit(r[i + 1]) && n < 100000)
                n = n * 10 + (r[++i] - '0');
            group(n);
        } else if (c == '$' && next == '{' && r.indexOf('}', i) > i + 2) {
            // In "${12}x" with i at 0, close is 4 and the two bytes from index 2 are the number.
            // "${}" never gets here and stays literal.
            const qsizetype close = r.indexOf('}', i);
            bool ok = false;
            const int n = r.mid(i + 2, close - i - 2).toInt(&ok);
            if (!ok) {
                literal += c;
                continue;
            }
            group(n);
            i = close;
        } else if (c == '$' && next == '&') {
            group(0);
            ++i;
        } else if (c == '\\' && next >= '1' && next <= '9') {
            group(next - '0');
            ++i;
        } else if (c == '\\' && next != '\0') {
            // Any other escaped character stands for itself, so "\$" puts in a plain "$".
            literal += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
            ++i;
        } else {
            literal += c;
        }
    }
    flush();
    return pieces;
}

QString TextPattern::replacement_error(const QString &replacement) const {
    // NOTE: Boost's mark_count leaves out the whole match ($0).
    const long groups = static_cast<long>(m_regex.empty() ? 0 : m_regex.mark_count());
    for (const Piece &p : parse_replacement(replacement)) {
        if (const int *n = std::get_if<int>(&p); n && *n > groups)
            return QStringLiteral("替换内容引用了第 %1 组，但表达式只有 %2 组圆括号。")
                .arg(*n)
                .arg(groups);
    }
    return {};
}

void TextPattern::append_pieces(QByteArray &out, const std::vector<Piece> &pieces,
                                const boost::cmatch &m) {
    for (const Piece &p : pieces) {
        if (const auto *bytes = std::get_if<QByteArray>(&p)) {
            out += *bytes;
        } else {
            // A group that took no part in the match stands for nothing, as in Perl.
            const auto &sub = m[std::get<int>(p)];
            if (sub.matched)
                out.append(sub.first, sub.second - sub.first);
        }
    }
}

// TextMatch carries no groups, so the match is found again, pinned to start by match_continuous.
// If it does not end exactly at end, the replacement is returned unexpanded.
QByteArray TextPattern::expand(std::string_view doc, long start, long end,
                               const QString &replacement) const {
    boost::cmatch m;
    QByteArray out;
    try {
        // To the document's end, so that a look-ahead sees what follows the match.
        const long size = static_cast<long>(doc.size());
        if (!boost::regex_search(doc.data() + start, doc.data() + size, m, m_regex,
                                 flagsFor(doc, start, size) | boost::match_continuous) ||
            m[0].second != doc.data() + end)
            return replacement.toUtf8();
    } catch (const std::runtime_error &) {
        return replacement.toUtf8();
    }
    append_pieces(out, parse_replacement(replacement), m);
    return out;
}

ReplaceResult TextPattern::replace_all(std::string_view doc, long from, long to,
                                       const QString &replacement) const {
    ReplaceResult result;
    result.start = result.end = from;
    if (!valid()) {
        result.error = m_error;
        return result;
    }
    if (QString e = replacement_error(replacement); !e.isEmpty()) {
        result.error = e;
        return result;
    }
    const std::vector<Piece> pieces = parse_replacement(replacement);
    const char *base = doc.data();
    // Replacing "a|b" by "_" in "xaybz": the first match sets start to 1 and adds "_", the second
    // adds the "y" between and "_". End becomes 4, so "_y_" stands for [1, 4).
    const char *copied = nullptr; // end of the old bytes already copied to the new text
    try {
        boost::cregex_iterator it(base + from, base + to, m_regex, flagsFor(doc, from, to));
        for (; it != boost::cregex_iterator(); ++it) {
            const boost::cmatch &m = *it;
            if (!copied) {
                copied = m[0].first;
                result.start = copied - base;
            }
            result.text.append(copied, m[0].first - copied);
            append_pieces(result.text, pieces, m);
            copied = m[0].second;
            ++result.count;
        }
    } catch (const std::runtime_error &) {
        // A half-built text is dropped here, so the caller gets an empty range and a count of 0.
        return {{}, from, from, 0, complexity_message()};
    }
    if (copied)
        result.end = copied - base;
    return result;
}

} // namespace search
