#include "debugger/valuetips.h"

#include "debugger/debugpage.h"
#include "editor/editorcontrol.h"

namespace debugger {

using SB = QsciScintillaBase;

ValueTips::ValueTips(editor::EditorControl *editor, DebugPage *page,
                     std::function<DebugSession *()> session, QObject *parent)
    : QObject(parent), m_editor(editor), m_page(page), m_session(std::move(session)) {
    m_editor->send(SB::SCI_SETMOUSEDWELLTIME, 500);
    connect(m_editor->view(), &SB::SCN_DWELLSTART, this,
            [this](int position, int, int) { onDwell(position); });
    connect(m_editor->view(), &SB::SCN_DWELLEND, this, &ValueTips::hide);
}

void ValueTips::hide() {
    // NOTE: the component sends no dwell end when the mouse leaves the editor, so a tip would
    // otherwise stay up, showing an old value, until the mouse comes back and moves.
    m_dwellAt = -1;
    if (!m_tip.isEmpty())
        m_editor->send(SB::SCI_CALLTIPCANCEL);
    m_tip.clear();
}

void ValueTips::variablesShown(int frame) {
    m_variablesFrame = frame;
}

QString ValueTips::variableAt(long position) const {
    const auto at = [this](long p) {
        return static_cast<char>(m_editor->send(SB::SCI_GETCHARAT, static_cast<unsigned long>(p)));
    };
    const auto isSigil = [](char c) { return c == '$' || c == '@' || c == '%'; };
    if (isSigil(at(position))) // on the sigil itself: the name after it
        ++position;
    const long start =
        m_editor->send(SB::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(position), 1);
    const long end =
        m_editor->send(SB::SCI_WORDENDPOSITION, static_cast<unsigned long>(position), 1);
    if (start <= 0 || end <= start || end - start > 200)
        return {};
    char sigil = at(start - 1);
    if (!isSigil(sigil))
        return {};
    // $list[0] and $table{key} name an element: the whole array or hash is shown.
    const char next = at(end);
    if (sigil == '$' && next == '[')
        sigil = '@';
    else if (sigil == '$' && next == '{')
        sigil = '%';
    QByteArray name(1, sigil);
    for (long p = start; p < end; ++p)
        name += at(p);
    return QString::fromUtf8(name);
}

void ValueTips::onDwell(int position) {
    m_tip.clear();
    if (!m_session() || !m_session()->isStopped() || position < 0)
        return;
    const QString name = variableAt(position);
    if (name.isEmpty())
        return;
    m_dwellAt = position;
    // A variable the page already shows is not asked for again: no script code (a tie's FETCH)
    // runs because the mouse rested on a name.
    const std::optional<QString> shown =
        m_variablesFrame == m_page->selectedFrame() ? m_page->variableValue(name) : std::nullopt;
    if (shown) {
        show(position, QStringLiteral("%1 = %2").arg(name, *shown));
        return;
    }
    m_session()->evaluate(
        m_page->selectedFrame(), name, [this, position, name](const EvalResult &r) {
            // The mouse may have left, or the script gone on, before the answer came.
            if (!m_session() || !m_session()->isStopped() || m_dwellAt != position)
                return;
            show(position, QStringLiteral("%1 = %2").arg(name, r.value ? r.value->value : r.error));
        });
}

void ValueTips::show(long position, const QString &text) {
    m_tip = text;
    m_editor->sendString(SB::SCI_CALLTIPSHOW, static_cast<unsigned long>(position),
                         text.toUtf8().constData());
}

} // namespace debugger
