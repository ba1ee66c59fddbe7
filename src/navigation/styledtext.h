#pragma once
// A snapshot of a Perl document as Scintilla's Perl lexer styled it: the text's bytes and one
// style per byte. The navigation logic reads code only through the styles, so that heredocs,
// POD, strings and comments never look like code.

#include <QByteArray>

namespace navigation {

// The Perl lexer's style numbers that the navigation needs (Scintilla's SCE_PL_ values).
namespace pl {
constexpr int Default = 0;
constexpr int Error = 1;
constexpr int CommentLine = 2;
constexpr int Pod = 3;
constexpr int Number = 4;
constexpr int Word = 5;
constexpr int Operator = 10;
constexpr int Identifier = 11;
constexpr int Scalar = 12;
constexpr int Array = 13;
constexpr int Hash = 14;
constexpr int SymbolTable = 15;
constexpr int DataSection = 21;
constexpr int PodVerbatim = 31;
constexpr int SubPrototype = 40;
} // namespace pl

struct StyledText {
    QByteArray text;
    QByteArray styles; // styles[i] is the style of text.at(i); may be shorter while unstyled

    long size() const { return text.size(); }
    int styleAt(long i) const {
        return i >= 0 && i < styles.size() ? static_cast<unsigned char>(styles.at(i)) : pl::Default;
    }
    // Code the lexer did not put in a string, comment, POD, heredoc or data section.
    bool isCode(long i) const;
    bool isPod(long i) const {
        const int s = styleAt(i);
        return s == pl::Pod || s == pl::PodVerbatim;
    }
};

bool is_code_style(int style);
inline bool is_word_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u >= 0x80;
}
inline bool is_space_byte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The identifier (with its "::" parts) that starts at i; i itself when none does.
long identifier_end(const QByteArray &text, long i);

} // namespace navigation
