/*
 * Tells code from strings, comments and other text by style number, and finds where an identifier
 * ends.
 */
#include "navigation/styledtext.h"

namespace navigation {

bool is_code_style(int style) {
    switch (style) {
    case pl::Default:
    case pl::Error:
    case pl::Number:
    case pl::Word:
    case 8: // punctuation
    case 9: // preprocessor
    case pl::Operator:
    case pl::Identifier:
    case pl::Scalar:
    case pl::Array:
    case pl::Hash:
    case pl::SymbolTable:
    case 16: // variable indexer
    case pl::SubPrototype:
        return true;
    // Any style not listed above counts as not being code.
    default:
        return false;
    }
}

bool StyledText::isCode(long i) const {
    return is_code_style(styleAt(i));
}

long identifier_end(const QByteArray &text, long i) {
    const long n = text.size();
    long j = i;
    while (j < n) {
        if (is_word_byte(text.at(j))) {
            ++j;
        } else if (text.at(j) == ':' && j + 2 < n && text.at(j + 1) == ':' &&
                   is_word_byte(text.at(j + 2))) {
            // Only a "::" with a word byte after it is crossed: "A::b" ends at 4, "A::" at 1.
            j += 2;
        } else {
            break;
        }
    }
    return j;
}

} // namespace navigation
