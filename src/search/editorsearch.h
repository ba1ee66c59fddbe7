#pragma once
// The search itself: one SCI_FINDTEXT over a range of the editor's document, forwards or
// backwards, returning the match or an invalid range. No widgets beyond the editor.

#include <QByteArray>

namespace editor {
class EditorControl;
}

namespace search {

// Scintilla's SCFIND_ flags for the two check boxes. They are never combined: the case box wins,
// and with neither box the search is a case-insensitive whole-word search (2, not 0).
int search_flags(bool matchCase, bool regularExpression);

// A match as byte positions [start, end); start -1 when nothing was found.
struct MatchRange {
    long start = -1;
    long end = -1;
    bool found() const { return start >= 0; }
    friend bool operator==(const MatchRange &, const MatchRange &) = default;
};

// Searches from `from` towards `to`: forwards when from <= to, backwards (nearest match before
// `from` first) when from > to. A match lies wholly inside the range. An empty pattern or an
// invalid regular expression finds nothing. The pattern is UTF-8, like the document.
MatchRange find_in_editor(const editor::EditorControl &editor, const QByteArray &pattern, int flags,
                          long from, long to);

} // namespace search
