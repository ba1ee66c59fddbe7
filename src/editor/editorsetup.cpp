#include "editor/editorsetup.h"

#include "editor/editorcontrol.h"
#include "editor/timestamp.h"

namespace editor {

using SB = QsciScintillaBase;

const char *const kKeywordSet0 = "print printf my sub and or next last do while for if elsif else "
                                 "return until unless class not goto redo local unpack pack _DATA_";

void apply_creation_settings(EditorControl &e) {
    e.send(SB::SCI_SETMARGINWIDTHN, 1, 0);
    e.send(SB::SCI_SETREADONLY, 0);
    e.send(SB::SCI_SETHSCROLLBAR, 1);
    e.send(SB::SCI_SETVSCROLLBAR, 1);
    e.send(SB::SCI_SETVIEWWS, 0);
    e.send(SB::SCI_SETWHITESPACEFORE, 1, 0x000000);
    e.send(SB::SCI_SETWHITESPACEBACK, 1, 0xFFFFFF);
    e.send(SB::SCI_SETCURSOR, static_cast<unsigned long>(-1));
    e.send(SB::SCI_SETEOLMODE, SB::SC_EOL_CRLF);
    e.send(SB::SCI_SETVIEWEOL, 0);
    e.send(SB::SCI_SETSELFORE, 1, 0xFFFFFF);
    e.send(SB::SCI_SETSELBACK, 1, 0x800000);
    e.send(SB::SCI_SETCARETFORE, 0x008000);
    e.send(SB::SCI_SETCARETLINEVISIBLE, 0);
    e.send(SB::SCI_SETCARETLINEBACK, 0xFFFFFF);
    e.send(SB::SCI_SETINDENTATIONGUIDES, 1);
    e.send(SB::SCI_SETWRAPMODE, 0);
    e.send(SB::SCI_SETCARETPERIOD, 300);
    e.send(SB::SCI_SETCARETWIDTH, 2);
    // The document is UTF-8 in memory; files keep their own encoding.
    e.send(SB::SCI_SETCODEPAGE, SB::SC_CP_UTF8);
}

void setup_editor(EditorControl &e, const std::function<QByteArray()> &leafNames,
                  const std::function<void(const QByteArray &)> &rebuildWordList) {
    e.send(SB::SCI_CLEARALL);
    e.addText("#!/usr/bin/perl\r\n");
    e.addText(time_stamp_line());
    e.addText("\r\n");
    e.send(SB::SCI_SETMARGINTYPEN, 0, SB::SC_MARGIN_NUMBER);
    e.send(SB::SCI_SETMARGINSENSITIVEN, 0, 1);
    e.send(SB::SCI_SETMARGINWIDTHN, 0, 30);
    e.send(SB::SCI_SETMARGINWIDTHN, 1, 13);
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold"), "1");
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold.compact"), "0");
    e.send(SB::SCI_SETMARGINWIDTHN, 2, 13);
    e.send(SB::SCI_SETMARGINMASKN, 2, static_cast<long>(SB::SC_MASK_FOLDERS));
    e.send(SB::SCI_SETMARGINSENSITIVEN, 2, 1);
    e.send(SB::SCI_SETFOLDFLAGS, 16);
    e.send(SB::SCI_SETLEXER, SB::SCLEX_PERL);
    // NOTE: this Scintilla gives a newly set lexer none of the properties set before it, so the
    // fold properties are handed to the Perl lexer again; without this nothing folds.
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold"), "1");
    e.sendString(SB::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("fold.compact"), "0");
    e.sendString(SB::SCI_SETKEYWORDS, 0, kKeywordSet0);
    const QByteArray set1 = leafNames();
    e.sendString(SB::SCI_SETKEYWORDS, 1, set1.constData());
    if (rebuildWordList)
        rebuildWordList(QByteArray(kKeywordSet0) + ' ' + leafNames());
    e.sendString(SB::SCI_STYLESETFONT, SB::STYLE_DEFAULT, "Courier New");
    e.send(SB::SCI_STYLESETSIZE, SB::STYLE_DEFAULT, 12);
    e.send(SB::SCI_STYLESETBOLD, SB::STYLE_DEFAULT, 1);
    // NOTE: this Scintilla copies the default style to the others only on SCI_STYLECLEARALL, so
    // without it the text would not be drawn in the default style's font.
    e.send(SB::SCI_STYLECLEARALL);
    e.send(SB::SCI_STYLESETFORE, SB::STYLE_LINENUMBER, 0x000000);
    e.send(SB::SCI_STYLESETBACK, SB::STYLE_LINENUMBER, 0xC0C0C0);
    e.send(SB::SCI_STYLESETFORE, SB::STYLE_BRACELIGHT, 0x008000);
    static const std::pair<int, long> colours[] = {
        {0, 0xFF0000},  {2, 0x008000},  {4, 0x0000FF},  {5, 0xFF0000},
        {6, 0x808080},  {7, 0x000000},  {9, 0xFF0090},  {10, 0x800080},
        {11, 0x800000}, {12, 0x0060C0}, {13, 0x0060C0}, {14, 0x0060C0},
    };
    for (const auto &[style, colour] : colours)
        e.send(SB::SCI_STYLESETFORE, static_cast<unsigned long>(style), colour);
    static const std::pair<int, int> markers[] = {
        {31, SB::SC_MARK_BOXMINUS},
        {30, SB::SC_MARK_BOXPLUS},
        {29, SB::SC_MARK_VLINE},
        {28, SB::SC_MARK_LCORNER},
        {25, SB::SC_MARK_BOXPLUSCONNECTED},
        {26, SB::SC_MARK_BOXMINUSCONNECTED},
        {27, SB::SC_MARK_TCORNER},
    };
    for (const auto &[marker, symbol] : markers) {
        e.send(SB::SCI_MARKERDEFINE, static_cast<unsigned long>(marker), symbol);
        e.send(SB::SCI_MARKERSETFORE, static_cast<unsigned long>(marker), 0xFFFFFF);
        e.send(SB::SCI_MARKERSETBACK, static_cast<unsigned long>(marker), 0x808080);
    }
    e.send(SB::SCI_USEPOPUP, 1);
    e.send(SB::SCI_SETTABWIDTH, 4);
    e.send(SB::SCI_SETBACKSPACEUNINDENTS, 1);
}

} // namespace editor
