#pragma once
// Names for Scintilla values that QsciScintillaBase does not export: the Perl lexer's style
// numbers and colours in Scintilla's byte order.

namespace editor {

// Style numbers of Scintilla's Perl lexer (its SCE_PL_ values).
enum PerlStyle : int {
    PerlDefault = 0,
    PerlError = 1,
    PerlCommentLine = 2,
    PerlPod = 3,
    PerlNumber = 4,
    PerlWord = 5,
    PerlString = 6,
    PerlCharacter = 7,
    PerlPunctuation = 8,
    PerlPreprocessor = 9,
    PerlOperator = 10,
    PerlIdentifier = 11,
    PerlScalar = 12,
    PerlArray = 13,
    PerlHash = 14,
};

// Scintilla takes a colour as 0xBBGGRR: red in the low byte, blue in the high byte.
constexpr long bgr(int red, int green, int blue) {
    return (long(blue) << 16) | (long(green) << 8) | long(red);
}

namespace colour {
constexpr long Black = bgr(0, 0, 0);
constexpr long White = bgr(255, 255, 255);
constexpr long Grey = bgr(128, 128, 128);
constexpr long Silver = bgr(192, 192, 192);
constexpr long Red = bgr(255, 0, 0);
constexpr long Green = bgr(0, 128, 0);
constexpr long Blue = bgr(0, 0, 255);
constexpr long Navy = bgr(0, 0, 128);
constexpr long Purple = bgr(128, 0, 128);
constexpr long Violet = bgr(144, 0, 255);
constexpr long Amber = bgr(192, 96, 0);
} // namespace colour

} // namespace editor
