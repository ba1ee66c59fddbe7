#include "search/editorsearch.h"

#include "editor/editorcontrol.h"

#include <Qsci/qsciscintillabase.h>

namespace search {

namespace {

using SB = QsciScintillaBase;

// NOTE: QScintilla does not publish Scintilla's Sci_TextToFind; this has its layout (the range
// fields are `long` in this Scintilla release).
struct TextToFind {
    struct Range {
        long cpMin;
        long cpMax;
    };
    Range chrg;
    const char *lpstrText;
    Range chrgText;
};

bool isCharacterStart(const editor::EditorControl &editor, long pos) {
    if (pos <= 0 || pos >= editor.length())
        return true;
    const long before = editor.send(SB::SCI_POSITIONBEFORE, pos);
    return editor.send(SB::SCI_POSITIONAFTER, before) == pos;
}

// Scintilla's own regular expressions match bytes, so "." can stop inside a multi-byte UTF-8
// character. Widen such a match to whole characters so the caret never lands mid-character.
MatchRange widenToCharacters(const editor::EditorControl &editor, MatchRange m) {
    if (!isCharacterStart(editor, m.start))
        m.start = editor.send(SB::SCI_POSITIONBEFORE, m.start);
    if (!isCharacterStart(editor, m.end))
        m.end = editor.send(SB::SCI_POSITIONAFTER, m.end);
    return m;
}

} // namespace

int search_flags(bool matchCase, bool regularExpression) {
    if (matchCase)
        return SB::SCFIND_MATCHCASE;
    if (regularExpression)
        return SB::SCFIND_REGEXP;
    return SB::SCFIND_WHOLEWORD;
}

MatchRange find_in_editor(const editor::EditorControl &editor, const QByteArray &pattern, int flags,
                          long from, long to) {
    // An empty pattern would "match" at the start of the range.
    if (pattern.isEmpty())
        return {};
    TextToFind ttf{{from, to}, pattern.constData(), {-1, -1}};
    const long pos = editor.view()->SendScintilla(
        SB::SCI_FINDTEXT, static_cast<unsigned long>(flags), static_cast<void *>(&ttf));
    if (pos < 0)
        return {};
    return widenToCharacters(editor, {ttf.chrgText.cpMin, ttf.chrgText.cpMax});
}

} // namespace search
