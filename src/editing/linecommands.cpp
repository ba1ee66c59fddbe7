#include "editing/linecommands.h"

#include "editor/editorcontrol.h"

namespace editing {

using SB = QsciScintillaBase;

LineCommands::LineSpan LineCommands::selectedLines() const {
    const long selStart = m_editor->send(SB::SCI_GETSELECTIONSTART);
    const long selEnd = m_editor->send(SB::SCI_GETSELECTIONEND);
    LineSpan s{};
    s.first = m_editor->lineFromPosition(selStart);
    s.last = m_editor->lineFromPosition(selEnd);
    if (selEnd > selStart && s.last > s.first &&
        m_editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(s.last)) == selEnd)
        --s.last;
    s.start = m_editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(s.first));
    s.end = s.last + 1 < m_editor->lineCount()
                ? m_editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(s.last + 1))
                : m_editor->length();
    return s;
}

void LineCommands::go_to(LineColumn at) {
    const long line = std::min(at.line - 1, m_editor->lineCount() - 1);
    const auto l = static_cast<unsigned long>(line);
    m_editor->send(SB::SCI_ENSUREVISIBLE, l);
    const long pos = m_editor->send(SB::SCI_FINDCOLUMN, l, at.column - 1);
    m_editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(pos));
    const long visible = m_editor->send(SB::SCI_VISIBLEFROMDOCLINE, l);
    const long half = m_editor->send(SB::SCI_LINESONSCREEN) / 2;
    m_editor->send(SB::SCI_SETFIRSTVISIBLELINE,
                   static_cast<unsigned long>(std::max(0L, visible - half)));
}

void LineCommands::toggle_comment() {
    const LineSpan s = selectedLines();
    const long selStart = m_editor->send(SB::SCI_GETSELECTIONSTART);
    const long selEnd = m_editor->send(SB::SCI_GETSELECTIONEND);
    const long caret = m_editor->currentPos();
    const long indentPos =
        m_editor->send(SB::SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(s.first));
    const QByteArray old = m_editor->bytes(s.start, s.end);
    const QByteArray toggled = editing::toggle_comment(old);
    if (toggled == old)
        return;
    m_editor->send(SB::SCI_BEGINUNDOACTION);
    m_editor->send(SB::SCI_SETTARGETRANGE, static_cast<unsigned long>(s.start), s.end);
    m_editor->sendString(SB::SCI_REPLACETARGET, static_cast<unsigned long>(toggled.size()),
                         toggled.constData());
    m_editor->send(SB::SCI_ENDUNDOACTION);
    const long delta = toggled.size() - old.size();
    if (selStart != selEnd) {
        // The whole lines stay selected, so the next Ctrl+/ toggles them back.
        m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(s.start), s.end + delta);
    } else {
        const long moved = caret >= indentPos ? std::max(indentPos, caret + delta) : caret;
        m_editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(moved));
    }
}

void LineCommands::duplicate_lines() {
    const long anchor = m_editor->send(SB::SCI_GETANCHOR);
    const long caret = m_editor->currentPos();
    const LineSpan s = selectedLines();
    QByteArray block = m_editor->bytes(s.start, s.end);
    m_editor->send(SB::SCI_BEGINUNDOACTION);
    long insertAt = s.end;
    if (!block.endsWith('\n') && !block.endsWith('\r')) {
        // The last line has no line end: the copy goes after a new one.
        const long eolMode = m_editor->send(SB::SCI_GETEOLMODE);
        const QByteArray eol = eolMode == SB::SC_EOL_CRLF ? "\r\n"
                               : eolMode == SB::SC_EOL_CR ? "\r"
                                                          : "\n";
        block.prepend(eol);
        m_editor->sendString(SB::SCI_INSERTTEXT, static_cast<unsigned long>(insertAt),
                             block.constData());
        block.remove(0, eol.size());
        block.append(eol);
    } else {
        m_editor->sendString(SB::SCI_INSERTTEXT, static_cast<unsigned long>(insertAt),
                             block.constData());
    }
    m_editor->send(SB::SCI_ENDUNDOACTION);
    // The caret and selection move onto the copy, so Ctrl+D again copies it once more.
    const long shift = block.size();
    m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(anchor + shift), caret + shift);
}

void LineCommands::delete_lines() {
    const LineSpan s = selectedLines();
    long start = s.start;
    if (s.end == m_editor->length() && s.first > 0) {
        // The last line goes with the line end before it, so no empty line is left behind.
        start = m_editor->send(SB::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(s.first - 1));
    }
    m_editor->send(SB::SCI_BEGINUNDOACTION);
    m_editor->send(SB::SCI_DELETERANGE, static_cast<unsigned long>(start), s.end - start);
    m_editor->send(SB::SCI_ENDUNDOACTION);
}

void LineCommands::move_lines(bool up) {
    // The component's own command keeps the selection on the moved lines, as one undo step.
    m_editor->send(up ? SB::SCI_MOVESELECTEDLINESUP : SB::SCI_MOVESELECTEDLINESDOWN);
}

} // namespace editing
