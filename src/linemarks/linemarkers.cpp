/*
 * Puts margin markers on editor lines and moves the caret between marked lines. Scintilla's own
 * marker store is the only record of what is marked, so the queries here always go back to the
 * editor. LineMarkers adds and removes by marker number, while MarkStepper searches by bit mask
 * and can therefore follow several kinds at once.
 */
#include "linemarks/linemarkers.h"

#include "editor/editorcontrol.h"

#include <algorithm>

namespace linemarks {

using SB = QsciScintillaBase;

// The editor must not be null here; the later methods test the pointer because the control may be
// destroyed first.
LineMarkers::LineMarkers(editor::EditorControl *editor, int marker, int symbol, long foreground,
                         long background, QObject *parent)
    : QObject(parent), m_editor(editor), m_marker(marker) {
    const auto number = static_cast<unsigned long>(marker);
    editor->send(SB::SCI_MARKERDEFINE, number, symbol);
    editor->send(SB::SCI_MARKERSETFORE, number, foreground);
    editor->send(SB::SCI_MARKERSETBACK, number, background);
    connect(editor->view(), &SB::SCN_MODIFIED, this,
            [this](int position, int modificationType, const char *, int, int, int, int, int, int,
                   int) { onModified(position, modificationType); });
}

void LineMarkers::mark(long line) {
    if (!m_editor || line < 0)
        return;
    line = std::min(line, m_editor->lineCount() - 1);
    const auto l = static_cast<unsigned long>(line);
    // MARKERADD would stack a second copy on a marked line, and one MARKERDELETE would then leave
    // a copy behind.
    if (!isMarked(line) && !(m_editor->send(SB::SCI_MARKERGET, l) & m_yieldsTo))
        m_editor->send(SB::SCI_MARKERADD, l, m_marker);
}

void LineMarkers::clear() {
    if (m_editor)
        m_editor->send(SB::SCI_MARKERDELETEALL, static_cast<unsigned long>(m_marker));
}

bool LineMarkers::isMarked(long line) const {
    return m_editor && line >= 0 &&
           (m_editor->send(SB::SCI_MARKERGET, static_cast<unsigned long>(line)) & mask());
}

std::vector<long> LineMarkers::lines() const {
    std::vector<long> found;
    if (!m_editor)
        return found;
    // MARKERNEXT includes the line it starts from, so each search resumes at line + 1; otherwise
    // it would find the same line forever.
    for (long line = m_editor->send(SB::SCI_MARKERNEXT, 0, mask()); line >= 0;
         line = m_editor->send(SB::SCI_MARKERNEXT, static_cast<unsigned long>(line + 1), mask()))
        found.push_back(line);
    return found;
}

// The flag test also ends the notification that the MARKERDELETE below raises itself, since a
// marker change is not a text change.
void LineMarkers::onModified(int position, int modificationType) {
    // After an insertion or a deletion the edited text starts on the line of `position`; a
    // deletion has also merged the markers of removed lines into that line.
    if (!(modificationType & (SB::SC_MOD_INSERTTEXT | SB::SC_MOD_DELETETEXT)) || !m_editor)
        return;
    const long line = m_editor->lineFromPosition(position);
    if (isMarked(line))
        m_editor->send(SB::SCI_MARKERDELETE, static_cast<unsigned long>(line), m_marker);
}

long MarkStepper::step_to_next() {
    return step(true);
}

long MarkStepper::step_to_previous() {
    return step(false);
}

long MarkStepper::step(bool forward) {
    if (!m_editor || m_mask == 0)
        return -1;
    const long current = m_editor->lineFromPosition(m_editor->currentPos());
    const long last = m_editor->lineCount() - 1;
    long line = -1;
    if (forward && current < last)
        line = m_editor->send(SB::SCI_MARKERNEXT, static_cast<unsigned long>(current + 1), m_mask);
    else if (!forward && current > 0)
        line =
            m_editor->send(SB::SCI_MARKERPREVIOUS, static_cast<unsigned long>(current - 1), m_mask);
    if (line < 0) // wrap around
        line = forward ? m_editor->send(SB::SCI_MARKERNEXT, 0, m_mask)
                       : m_editor->send(SB::SCI_MARKERPREVIOUS, static_cast<unsigned long>(last),
                                        m_mask);
    if (line < 0)
        return -1;
    // Called only once a target is known, and while the caret is still on its old line.
    m_editor->announce_jump();
    go_to_line(*m_editor, line);
    return line;
}

void go_to_line(editor::EditorControl &editor, long line) {
    // The inner max keeps the upper bound at 0 or more, as std::clamp requires.
    line = std::clamp(line, 0L, std::max(0L, editor.lineCount() - 1));
    editor.send(SB::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<unsigned long>(line));
    editor.gotoLine(line);
}

} // namespace linemarks
