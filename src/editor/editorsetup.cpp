/*
 * Configures a Scintilla editor for Perl in stages. The creation settings come first, since the
 * initial text uses the line-end mode they choose. The main setup then writes that text, lays out
 * the margins, calls the per-document preparation for lexer and keywords, and finishes with styles
 * and fold markers. The per-document part stands alone because a further document starts without
 * those settings. Order matters in several places: some messages reset or ignore what was sent
 * before them.
 */
#include "editor/editorsetup.h"

#include "editor/editorcontrol.h"
#include "editor/lineends.h"
#include "editor/scintillanames.h"
#include "editor/timestamp.h"

namespace editor {

using SB = QsciScintillaBase;

// Scintilla expects one string with words separated by spaces, so the first literal must keep its
// trailing space or "else" and "return" would merge into one word.
const char *const kKeywordSet0 = "print printf my sub and or next last do while for if elsif else "
                                 "return until unless class not goto redo local unpack pack _DATA_";

void apply_creation_settings(EditorControl &e) {
    e.send(SB::SCI_SETMARGINWIDTHN, 1, 0);
    // A read-only document ignores changes to its text, so this has to be off before setup_editor
    // inserts the first lines.
    e.send(SB::SCI_SETREADONLY, 0);
    e.send(SB::SCI_SETHSCROLLBAR, 1);
    e.send(SB::SCI_SETVSCROLLBAR, 1);
    e.send(SB::SCI_SETVIEWWS, 0);
    // For this and the selection colours, the first argument switches the override on; with 0 the
    // colour that follows is not used.
    e.send(SB::SCI_SETWHITESPACEFORE, 1, colour::Black);
    e.send(SB::SCI_SETWHITESPACEBACK, 1, colour::White);
    e.send(SB::SCI_SETCURSOR, static_cast<unsigned long>(SB::SC_CURSORNORMAL));
    e.send(SB::SCI_SETEOLMODE, SB::SC_EOL_LF); // the Linux line end
    e.send(SB::SCI_SETVIEWEOL, 0);
    e.send(SB::SCI_SETSELFORE, 1, colour::White);
    e.send(SB::SCI_SETSELBACK, 1, colour::Navy);
    e.send(SB::SCI_SETCARETFORE, colour::Green);
    e.send(SB::SCI_SETCARETLINEVISIBLE, 0);
    e.send(SB::SCI_SETCARETLINEBACK, colour::White);
    e.send(SB::SCI_SETINDENTATIONGUIDES, 1);
    e.send(SB::SCI_SETWRAPMODE, 0);
    // Milliseconds between caret blinks.
    e.send(SB::SCI_SETCARETPERIOD, 300);
    e.send(SB::SCI_SETCARETWIDTH, 2);
    // The document is UTF-8 in memory; files keep their own encoding.
    e.send(SB::SCI_SETCODEPAGE, SB::SC_CP_UTF8);
}

void prepare_document(EditorControl &e, const QByteArray &keywordSet1) {
    // The document is UTF-8 in memory; files keep their own encoding.
    e.send(SB::SCI_SETCODEPAGE, SB::SC_CP_UTF8);
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold"), "1");
    // With 0, blank lines after a block are not folded away with it.
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold.compact"), "0");
    e.send(SB::SCI_SETLEXER, SB::SCLEX_PERL);
    // NOTE: this Scintilla gives a newly set lexer none of the properties set before it, so the
    // fold properties are handed to the Perl lexer again; without this nothing folds.
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold"), "1");
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold.compact"), "0");
    e.sendString(SB::SCI_SETKEYWORDS, 0, kKeywordSet0);
    // Set 1 holds the names supplied by the caller, separated by spaces like set 0. The lexer must
    // already be set, because the lists are handed to the current one.
    e.sendString(SB::SCI_SETKEYWORDS, 1, keywordSet1.constData());
    e.send(SB::SCI_SETTABWIDTH, 4);
    // Backspace within a line's leading whitespace removes a whole indentation level, not a single
    // character.
    e.send(SB::SCI_SETBACKSPACEUNINDENTS, 1);
}

void setup_editor(EditorControl &e, const std::function<QByteArray()> &leafNames,
                  const std::function<void(const QByteArray &)> &rebuildWordList) {
    e.send(SB::SCI_CLEARALL);
    // Read from the editor instead of being fixed, so the first lines match what Enter will
    // insert.
    const QByteArray eol = document_line_end(e);
    e.addText("#!/usr/bin/perl" + eol);
    e.addText(time_stamp_line(eol));
    e.addText(eol);
    e.send(SB::SCI_SETMARGINTYPEN, 0, SB::SC_MARGIN_NUMBER);
    // Margins raise SCN_MARGINCLICK only when sensitive. Margin 0 and margin 2 are the two that
    // DocumentCommands::on_margin_click handles.
    e.send(SB::SCI_SETMARGINSENSITIVEN, 0, 1);
    e.send(SB::SCI_SETMARGINWIDTHN, 0, 30);
    e.send(SB::SCI_SETMARGINWIDTHN, 1, 13);
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold"), "1");
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold.compact"), "0");
    e.send(SB::SCI_SETMARGINWIDTHN, 2, 13);
    // The mask limits margin 2 to the fold symbols. Margin 1 keeps its default mask, which leaves
    // those out and shows ordinary markers such as marker 1.
    e.send(SB::SCI_SETMARGINMASKN, 2, static_cast<long>(SB::SC_MASK_FOLDERS));
    e.send(SB::SCI_SETMARGINSENSITIVEN, 2, 1);
    e.send(SB::SCI_SETFOLDFLAGS, SB::SC_FOLDFLAG_LINEAFTER_CONTRACTED);
    const QByteArray set1 = leafNames();
    prepare_document(e, set1);
    // This callback may be empty, but leafNames is called unconditionally and must be set.
    if (rebuildWordList)
        rebuildWordList(QByteArray(kKeywordSet0) + ' ' + leafNames());
    // The default style has to be complete before SCI_STYLECLEARALL copies it to all the others.
    // Individual colours must follow that call, or it would overwrite them.
    e.sendString(SB::SCI_STYLESETFONT, SB::STYLE_DEFAULT, "Courier New");
    e.send(SB::SCI_STYLESETSIZE, SB::STYLE_DEFAULT, 12);
    e.send(SB::SCI_STYLESETBOLD, SB::STYLE_DEFAULT, 1);
    // NOTE: this Scintilla copies the default style to the others only on SCI_STYLECLEARALL, so
    // without it the text would not be drawn in the default style's font.
    e.send(SB::SCI_STYLECLEARALL);
    e.send(SB::SCI_STYLESETFORE, SB::STYLE_LINENUMBER, colour::Black);
    e.send(SB::SCI_STYLESETBACK, SB::STYLE_LINENUMBER, colour::Silver);
    e.send(SB::SCI_STYLESETFORE, SB::STYLE_BRACELIGHT, colour::Green);
    static const std::pair<PerlStyle, long> colours[] = {
        {PerlDefault, colour::Blue},        {PerlCommentLine, colour::Green},
        {PerlNumber, colour::Red},          {PerlWord, colour::Blue},
        {PerlString, colour::Grey},         {PerlCharacter, colour::Black},
        {PerlPreprocessor, colour::Violet}, {PerlOperator, colour::Purple},
        {PerlIdentifier, colour::Navy},     {PerlScalar, colour::Amber},
        {PerlArray, colour::Amber},         {PerlHash, colour::Amber},
    };
    // Changes only the text colour; font, size and weight stay those copied from the default
    // style.
    for (const auto &[style, colour] : colours)
        e.send(SB::SCI_STYLESETFORE, static_cast<unsigned long>(style), colour);
    static const std::pair<int, int> markers[] = {
        {SB::SC_MARKNUM_FOLDEROPEN, SB::SC_MARK_BOXMINUS},
        {SB::SC_MARKNUM_FOLDER, SB::SC_MARK_BOXPLUS},
        {SB::SC_MARKNUM_FOLDERSUB, SB::SC_MARK_VLINE},
        {SB::SC_MARKNUM_FOLDERTAIL, SB::SC_MARK_LCORNER},
        {SB::SC_MARKNUM_FOLDEREND, SB::SC_MARK_BOXPLUSCONNECTED},
        {SB::SC_MARKNUM_FOLDEROPENMID, SB::SC_MARK_BOXMINUSCONNECTED},
        {SB::SC_MARKNUM_FOLDERMIDTAIL, SB::SC_MARK_TCORNER},
    };
    // Scintilla reserves these seven marker numbers for folding, and each needs a symbol for its
    // place in the tree: open or closed header, line, corner or junction.
    for (const auto &[marker, symbol] : markers) {
        e.send(SB::SCI_MARKERDEFINE, static_cast<unsigned long>(marker), symbol);
        e.send(SB::SCI_MARKERSETFORE, static_cast<unsigned long>(marker), colour::White);
        e.send(SB::SCI_MARKERSETBACK, static_cast<unsigned long>(marker), colour::Grey);
    }
    e.send(SB::SCI_USEPOPUP, 1);
    // The initial text is not the user's edit: the first Ctrl+Z must not take it away.
    e.send(SB::SCI_EMPTYUNDOBUFFER);
    // Marks the current text as unmodified, so the document does not count as changed before the
    // user has typed.
    e.send(SB::SCI_SETSAVEPOINT);
}

} // namespace editor
