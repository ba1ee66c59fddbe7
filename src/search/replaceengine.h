#pragma once
// Find and replace over a document's bytes with Boost.Regex in Perl syntax. A plain class that
// returns values: a match, the replaced text and its count, or a Chinese error text.

#include <QByteArray>
#include <QString>
#include <boost/regex.hpp>
#include <string_view>
#include <variant>
#include <vector>

namespace search {

struct PatternOptions {
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
};

// A match as byte positions [start, end); start -1 when nothing was found. error is set when the
// search was given up (a pattern too complex for the match limits).
struct TextMatch {
    long start = -1;
    long end = -1;
    QString error;
    bool found() const { return start >= 0; }
};

struct ReplaceResult {
    QByteArray text; // the new bytes for [start, end) of the document
    long start = 0;  // first byte changed
    long end = 0;    // end of the bytes changed, in the old document
    long count = 0;  // number of matches replaced
    QString error;   // set when nothing may be replaced
};

class TextPattern {
public:
    // text is the find text as typed; a plain text (no regular expression) is matched literally.
    TextPattern(const QString &text, PatternOptions options);

    // Empty when the pattern can be used; else why not, in Chinese, with the position.
    const QString &error() const { return m_error; }
    bool valid() const { return m_error.isEmpty(); }

    // First match inside [from, to) of doc, forwards; the bytes before `from` are context for
    // look-behinds and word boundaries.
    TextMatch find_forward(std::string_view doc, long from, long to) const;
    // Last match that lies inside [to, from), i.e. the nearest one before `from`.
    TextMatch find_backward(std::string_view doc, long from, long to) const;

    // Checks a replacement text against the pattern: empty when fine, else why not.
    QString replacement_error(const QString &replacement) const;
    // The replacement for the match at [start, end), groups filled in ($1, \1, ${1}, $&).
    QByteArray expand(std::string_view doc, long start, long end, const QString &replacement) const;

    // Replaces every match inside [from, to), building the new text of the changed range in one
    // pass. On an error the result carries it and no text.
    ReplaceResult replace_all(std::string_view doc, long from, long to,
                              const QString &replacement) const;

private:
    // A replacement text cut into literal bytes and group numbers.
    using Piece = std::variant<QByteArray, int>;
    std::vector<Piece> parse_replacement(const QString &replacement) const;
    static void append_pieces(QByteArray &out, const std::vector<Piece> &pieces,
                              const boost::cmatch &m);

    PatternOptions m_options;
    boost::regex m_regex;
    QString m_error;
};

// The Chinese text for a search that exceeded the match limits.
QString complexity_message();

} // namespace search
