/*
 * Shows a library entry's usage in Scintilla's call tip, either while a call is typed or while the
 * mouse rests on a name, and reports the name at the caret when F1 is pressed. Editor signals
 * drive it: a typed character or a dwell finds a name, HelpIndex looks it up, and show() opens the
 * tip. m_kind records which sort is open, and the handlers that depend on it call sync() first.
 * While a call is open, the caret must stay on its line and not move before m_argumentsStart.
 */
#include "help/calltips.h"

#include <QAction>

#include "editor/editorcontrol.h"
#include "editor/scintillanames.h"

namespace help {

using SB = QsciScintillaBase;

namespace {

// A call's arguments are read from at most this many bytes; a longer call closes its tip.
constexpr long kLongestCall = 4096;

} // namespace

CallTips::CallTips(editor::EditorControl *editor, HelpIndex *index, std::function<bool()> enabled,
                   QObject *parent)
    : QObject(parent), m_editor(editor), m_index(index), m_enabled(std::move(enabled)) {
    m_helpAction = new QAction(QStringLiteral("当前函数说明"), this);
    m_helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_helpAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_helpAction, &QAction::triggered, this,
            [this] { emit helpRequested(name_at(m_editor->currentPos())); });
    // Scintilla sends no dwell notifications until a dwell time is set.
    m_editor->send(SB::SCI_SETMOUSEDWELLTIME, kDwellMilliseconds);
    connect(m_editor, &editor::EditorControl::charAdded, this, &CallTips::on_char_added);
    m_editor->addKeyDownHandler(
        [this](int key, int modifiers) { return on_key_down(key, modifiers); });
    SB *view = m_editor->view();
    connect(view, &SB::SCN_UPDATEUI, this, &CallTips::on_update_ui);
    connect(view, &SB::SCN_DWELLSTART, this,
            [this](int position, int, int) { on_dwell_start(position); });
    connect(view, &SB::SCN_DWELLEND, this, [this](int, int, int) { on_dwell_end(); });
}

QByteArray CallTips::range(long from, long to) const {
    if (to <= from)
        return {};
    // SCI_GETTEXTRANGE writes a terminating NUL behind the text, so the buffer has one byte more
    // than the range and loses it again before returning.
    QByteArray buffer(to - from + 1, '\0');
    struct {
        long cpMin, cpMax;
        char *text;
    } textRange{from, to, buffer.data()};
    m_editor->send(SB::SCI_GETTEXTRANGE, 0, reinterpret_cast<long>(&textRange));
    buffer.chop(1);
    return buffer;
}

bool CallTips::in_code(long position) const {
    // Styling is lazy: style up to the position before asking for it.
    const long styled = m_editor->send(SB::SCI_GETENDSTYLED);
    // The end-styled position is the first one without a style, so equality still needs styling;
    // the end passed to SCI_COLOURISE is exclusive, hence position + 1.
    if (styled <= position)
        m_editor->send(SB::SCI_COLOURISE, static_cast<unsigned long>(styled), position + 1);
    const long style = m_editor->send(SB::SCI_GETSTYLEAT, static_cast<unsigned long>(position));
    return style == editor::PerlDefault || style == editor::PerlWord ||
           style == editor::PerlIdentifier;
}

QByteArray CallTips::name_at(long position) const {
    const long length = m_editor->length();
    if (position < 0 || position > length)
        return {};
    const long line = m_editor->lineFromPosition(position);
    const long lineStart =
        m_editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineEnd =
        m_editor->send(SB::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    const QByteArray text = range(lineStart, lineEnd);
    // From here on offsets count bytes from the line's start. With "File::Spec" at the start,
    // offset 2 extends to 4 and gives "File", while offset 7 extends to 10 and gives "File::Spec".
    qsizetype end = position - lineStart;
    if (end > text.size())
        return {};
    // Extend to the end of the name part under the position.
    while (end < text.size() && is_name_byte(text[end]))
        ++end;
    const QByteArray name = name_before(text.left(end));
    // A position directly behind a name still counts, so the caret at the end of "substr" finds
    // it; a position with no name byte on either side gives nothing.
    if (name.isEmpty() || end - name.size() > position - lineStart ||
        (end == position - lineStart && (end == 0 || !is_name_byte(text[end - 1]))))
        return {};
    // The name's last byte is tested and not the position itself, which may already be on the
    // bracket behind the name.
    if (!in_code(lineStart + end - 1))
        return {};
    return name;
}

bool CallTips::open_call(long nameEnd, long argumentsStart) {
    const long lineStart = m_editor->send(
        SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(m_editor->lineFromPosition(nameEnd)));
    const QByteArray name = name_before(range(std::max(lineStart, nameEnd - 256), nameEnd));
    if (name.isEmpty() || !in_code(nameEnd - 1))
        return false;
    const HelpEntry *entry = m_index->find(name);
    if (!entry)
        return false;
    // Nothing is changed before the lookup has succeeded, so a failed attempt leaves the tip of a
    // surrounding call in place.
    m_argumentsStart = argumentsStart;
    m_line = m_editor->lineFromPosition(argumentsStart);
    show(nameEnd - name.size(), *entry, 0, Kind::Call);
    return true;
}

void CallTips::show(long at, const HelpEntry &entry, int argumentsTyped, Kind kind) {
    // The entry is copied, because update_highlight() needs it later and the pointer from
    // HelpIndex::find() may not outlive the next change of the index.
    m_entry = entry;
    m_kind = kind;
    m_argumentsShown = argumentsTyped;
    m_tip = build_call_tip(entry, argumentsTyped);
    m_tipAt = at;
    m_editor->sendString(SB::SCI_CALLTIPSHOW, static_cast<unsigned long>(at),
                         m_tip.text.constData());
    m_editor->send(SB::SCI_CALLTIPSETHLT, static_cast<unsigned long>(m_tip.highlightStart),
                   m_tip.highlightEnd);
}

void CallTips::update_highlight() {
    const long caret = m_editor->currentPos();
    const int typed = arguments_typed(range(m_argumentsStart, caret));
    if (typed == m_argumentsShown)
        return;
    m_argumentsShown = typed;
    // The tip's text is the same for every argument count, so only the highlight has to be sent
    // again.
    m_tip = build_call_tip(m_entry, typed);
    m_editor->send(SB::SCI_CALLTIPSETHLT, static_cast<unsigned long>(m_tip.highlightStart),
                   m_tip.highlightEnd);
}

void CallTips::close() {
    if (m_kind == Kind::None)
        return;
    m_kind = Kind::None;
    m_editor->send(SB::SCI_CALLTIPCANCEL);
}

void CallTips::sync() {
    // The component closes a tip by itself too (a click, focus leaving) and hides it while the
    // completion popup is open. A hover tip is then over; a call goes on until it ends and its
    // tip comes back (resume()).
    if (m_kind == Kind::Hover && !m_editor->send(SB::SCI_CALLTIPACTIVE))
        m_kind = Kind::None;
}

void CallTips::resume() {
    // NOTE: the component shows either the popup or a tip, never both; a call's tip returns
    // once the popup has gone.
    if (m_kind == Kind::Call && !m_editor->send(SB::SCI_CALLTIPACTIVE) &&
        !m_editor->send(SB::SCI_AUTOCACTIVE)) {
        m_editor->sendString(SB::SCI_CALLTIPSHOW, static_cast<unsigned long>(m_tipAt),
                             m_tip.text.constData());
        m_editor->send(SB::SCI_CALLTIPSETHLT, static_cast<unsigned long>(m_tip.highlightStart),
                       m_tip.highlightEnd);
    }
}

void CallTips::on_char_added(const QByteArray &utf8) {
    sync();
    if (m_kind == Kind::Hover)
        close();
    if (!m_enabled || !m_enabled())
        return;
    const long caret = m_editor->currentPos();
    if (utf8 == "(") {
        // "name(" and "name (": the name ends before any blanks.
        long nameEnd = caret - 1;
        // The caret stands behind the bracket: in "substr  (" it is 9, nameEnd starts at 8 and
        // moves back to 6. A line break is no blank here and ends the search.
        while (nameEnd > 0) {
            const char c = static_cast<char>(
                m_editor->send(SB::SCI_GETCHARAT, static_cast<unsigned long>(nameEnd - 1)));
            if (c != ' ' && c != '\t')
                break;
            --nameEnd;
        }
        // When no entry is found, as for a grouping bracket, the character is treated below as
        // part of the call already open.
        if (open_call(nameEnd, caret))
            return;
    } else if (utf8 == " " &&
               !(m_kind == Kind::Call && m_editor->lineFromPosition(caret) == m_line &&
                 caret > m_argumentsStart)) {
        // A call without brackets: after "split " the caret is 6, so the byte at 4 must be a name
        // byte and the name ends at 5. Blanks within an open call's arguments do not get here.
        const char before = static_cast<char>(
            m_editor->send(SB::SCI_GETCHARAT, static_cast<unsigned long>(caret - 2)));
        if (caret >= 2 && is_name_byte(before) && open_call(caret - 1, caret))
            return;
    }
    if (m_kind != Kind::Call)
        return;
    // Past the limit a ready-made scan with closed set ends the call without reading its text.
    const CallScan scan = caret - m_argumentsStart > kLongestCall
                              ? CallScan{0, true, true, false}
                              : scan_call(range(m_argumentsStart, caret));
    if (scan.closed || scan.endsStatement) {
        close();
        return;
    }
    update_highlight();
    // After the component has dealt with the character (its popup may just have closed).
    QMetaObject::invokeMethod(this, &CallTips::resume, Qt::QueuedConnection);
}

bool CallTips::on_key_down(int key, int) {
    if (key == editor::key::Enter || key == editor::key::Escape)
        close(); // the component still gets the key (Escape also closes a completion popup)
    return true;
}

void CallTips::on_update_ui(int updated) {
    sync();
    if (m_kind != Kind::Call || !(updated & SB::SC_UPDATE_SELECTION))
        return;
    const long caret = m_editor->currentPos();
    if (caret < m_argumentsStart || m_editor->lineFromPosition(caret) != m_line ||
        caret - m_argumentsStart > kLongestCall)
        close();
    else
        update_highlight();
    resume();
}

void CallTips::on_dwell_start(int position) {
    sync();
    // The call being typed takes precedence over a hover, and Scintilla reports a negative
    // position when the mouse is not near text.
    if (m_kind == Kind::Call || position < 0)
        return;
    const QByteArray name = name_at(position);
    if (name.isEmpty())
        return;
    const HelpEntry *entry = m_index->find(name);
    if (!entry)
        return;
    // The tip stands under the name's start.
    const long line = m_editor->lineFromPosition(position);
    const long lineStart =
        m_editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const QByteArray text = range(lineStart, position + 1);
    long start = position;
    const auto partOfName = [&](long at) {
        const char c = text.at(static_cast<qsizetype>(at - lineStart));
        return is_name_byte(c) || c == ':' || c == '>' || c == '-';
    };
    // Walks back over name parts and their separators, so with the mouse on "Spec" in "File::Spec"
    // the tip stands under "File".
    while (start > lineStart && partOfName(start - 1))
        --start;
    show(start, *entry, 0, Kind::Hover);
}

void CallTips::on_dwell_end() {
    if (m_kind == Kind::Hover)
        close();
}

} // namespace help
