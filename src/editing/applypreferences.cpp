/*
 * Turns a Preferences value into Scintilla messages for an editor view. apply_preferences() sets
 * font, indentation, display options and a full light or dark colour set, going from general to
 * specific because later messages overwrite earlier ones. It can be run again after any change,
 * since both branches of each option are sent and nothing of the previous choice remains.
 * apply_output_preferences() sets only the font and leaves the output view's colours and other
 * options alone.
 */
#include "editing/applypreferences.h"

#include "editor/editorcontrol.h"
#include "editor/scintillanames.h"

namespace editing {

using SB = QsciScintillaBase;

namespace {

// Scintilla expects red in the lowest byte and blue in the highest: bgr(255, 250, 205) gives
// 0xCDFAFF.
constexpr long bgr(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// The Perl lexer's styles: the light colours are the program's own, the dark ones keep each
// kind of text apart on a dark background.
struct StyleColours {
    int style;
    long light;
    long dark;
};
using namespace editor;
// Only styles that differ from the base colour need a row; the others keep the plain foreground
// set before this table is applied. Style numbers must not exceed kLastStyle, or they would miss
// the font and background loops.
constexpr StyleColours kStyles[] = {
    {PerlDefault, colour::Blue, bgr(212, 212, 212)},
    {PerlCommentLine, colour::Green, bgr(106, 153, 85)},
    {PerlNumber, colour::Red, bgr(181, 206, 168)},
    {PerlWord, colour::Blue, bgr(86, 156, 214)},
    {PerlString, colour::Grey, bgr(206, 145, 120)},
    {PerlCharacter, colour::Black, bgr(206, 145, 120)},
    {PerlPreprocessor, colour::Violet, bgr(197, 134, 192)},
    {PerlOperator, colour::Purple, bgr(212, 212, 212)},
    {PerlIdentifier, colour::Navy, bgr(156, 220, 254)},
    {PerlScalar, colour::Amber, bgr(220, 180, 110)},
    {PerlArray, colour::Amber, bgr(220, 180, 110)},
    {PerlHash, colour::Amber, bgr(220, 180, 110)},
    {43, colour::Black, bgr(220, 180, 110)}, // a variable inside a string
};
constexpr long kDarkBack = bgr(30, 30, 30);
constexpr long kDarkMargin = bgr(45, 45, 48);
constexpr long kDarkMarginText = bgr(133, 133, 133);
constexpr long kDarkCurrentLine = bgr(42, 45, 46);
constexpr long kLightCurrentLine = bgr(255, 250, 205);
// The Perl lexer's styles run past the predefined ones (interpolated variables are 43).
constexpr int kLastStyle = 127;

void setFont(const editor::EditorControl &e, const QString &family, int points) {
    // Held in a variable so that the bytes stay valid for every message in the loop.
    const QByteArray name = family.toUtf8();
    // NOTE: styles copy the default only on SCI_STYLECLEARALL, which would also wipe the
    // colours; so every style gets the font itself.
    for (int style = 0; style <= kLastStyle; ++style) {
        e.sendString(SB::SCI_STYLESETFONT, static_cast<unsigned long>(style), name.constData());
        e.send(SB::SCI_STYLESETSIZE, static_cast<unsigned long>(style), points);
    }
}

} // namespace

void apply_preferences(editor::EditorControl &e, const Preferences &p) {
    setFont(e, p.editorFont, p.editorFontSize);
    e.send(SB::SCI_SETTABWIDTH, static_cast<unsigned long>(p.tabWidth));
    e.send(SB::SCI_SETINDENT, 0); // one level is one tab width
    e.send(SB::SCI_SETUSETABS, p.indentWithSpaces ? 0 : 1);
    e.send(SB::SCI_SETVIEWWS, p.showWhiteSpace ? SB::SCWS_VISIBLEALWAYS : SB::SCWS_INVISIBLE);
    e.send(SB::SCI_SETVIEWEOL, p.showLineEnds ? 1 : 0);
    e.send(SB::SCI_SETWRAPMODE, p.wrapLines ? SB::SC_WRAP_WORD : SB::SC_WRAP_NONE);
    e.send(SB::SCI_SETCARETLINEVISIBLE, p.highlightCurrentLine ? 1 : 0);

    const bool dark = p.darkColours;
    // The base pair for all styles. back is used again for visible white space, so that blanks
    // don't stand out from the text around them.
    const long back = dark ? kDarkBack : colour::White;
    const long fore = dark ? bgr(212, 212, 212) : colour::Black;
    // Must run before the table and the line number colours: it covers every style up to
    // kLastStyle, STYLE_LINENUMBER included, and would wipe them if it came later.
    for (int style = 0; style <= kLastStyle; ++style) {
        e.send(SB::SCI_STYLESETBACK, static_cast<unsigned long>(style), back);
        e.send(SB::SCI_STYLESETFORE, static_cast<unsigned long>(style), fore);
    }
    // Sets foregrounds only, so every lexer style shares the background from the loop above.
    for (const StyleColours &s : kStyles)
        e.send(SB::SCI_STYLESETFORE, static_cast<unsigned long>(s.style), dark ? s.dark : s.light);
    e.send(SB::SCI_STYLESETFORE, SB::STYLE_LINENUMBER, dark ? kDarkMarginText : colour::Black);
    e.send(SB::SCI_STYLESETBACK, SB::STYLE_LINENUMBER, dark ? kDarkMargin : colour::Silver);
    // The 1 here, as in the selection and white space messages below, tells Scintilla to use the
    // given colour instead of its default. The fold margin is drawn from two colours, and setting
    // both alike gives an even strip matching the line numbers.
    e.send(SB::SCI_SETFOLDMARGINCOLOUR, 1, dark ? kDarkMargin : colour::Silver);
    e.send(SB::SCI_SETFOLDMARGINHICOLOUR, 1, dark ? kDarkMargin : colour::Silver);
    e.send(SB::SCI_SETCARETFORE, dark ? bgr(220, 220, 220) : colour::Green);
    e.send(SB::SCI_SETCARETLINEBACK, dark ? kDarkCurrentLine : kLightCurrentLine);
    // Selected text is white in both schemes, so the selection background has to stay dark in
    // each.
    e.send(SB::SCI_SETSELFORE, 1, colour::White);
    e.send(SB::SCI_SETSELBACK, 1, dark ? bgr(38, 79, 120) : colour::Navy);
    e.send(SB::SCI_SETWHITESPACEFORE, 1, dark ? bgr(90, 90, 90) : colour::Black);
    e.send(SB::SCI_SETWHITESPACEBACK, 1, back);
    e.send(SB::SCI_CALLTIPSETBACK, dark ? kDarkMargin : colour::White);
    e.send(SB::SCI_CALLTIPSETFORE, dark ? bgr(212, 212, 212) : colour::Grey);
}

// Needs no colour pass afterwards, because setFont() changes only the family and size of each
// style.
void apply_output_preferences(editor::EditorControl &output, const Preferences &p) {
    setFont(output, p.outputFont, p.outputFontSize);
}

} // namespace editing
