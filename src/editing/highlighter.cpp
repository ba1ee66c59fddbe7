#include "editing/highlighter.h"

#include "editor/editorcontrol.h"

namespace editing {

using SB = QsciScintillaBase;

Highlighter::Highlighter(editor::EditorControl *editor, QObject *parent)
    : QObject(parent), m_editor(editor), m_background(editor) {
    m_editor->send(SB::SCI_INDICSETSTYLE, kSearchIndicator, SB::INDIC_ROUNDBOX);
    m_editor->send(SB::SCI_INDICSETFORE, kSearchIndicator, 0x00A5FF); // orange (BGR)
    m_editor->send(SB::SCI_INDICSETALPHA, kSearchIndicator, 90);
    m_editor->send(SB::SCI_INDICSETUNDER, kSearchIndicator, 1);
    m_editor->send(SB::SCI_INDICSETSTYLE, kWordIndicator, SB::INDIC_ROUNDBOX);
    m_editor->send(SB::SCI_INDICSETFORE, kWordIndicator, 0x808080);
    m_editor->send(SB::SCI_INDICSETALPHA, kWordIndicator, 40);
    m_editor->send(SB::SCI_INDICSETUNDER, kWordIndicator, 1);
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleMs);
    connect(&m_idle, &QTimer::timeout, this, &Highlighter::update_marks);
    connect(m_editor->view(), &SB::SCN_UPDATEUI, this, &Highlighter::on_update_ui);
}

void Highlighter::on_update_ui(int updated) {
    // NOTE: painting the marks raises a content update; only a moved caret or selection or a
    // scroll starts the wait anew (an edit moves the caret too).
    if (updated & (SB::SC_UPDATE_SELECTION | SB::SC_UPDATE_V_SCROLL))
        m_idle.start();
}

void Highlighter::set_search(const QString &text, search::PatternOptions options) {
    auto pattern = std::make_shared<const search::TextPattern>(text, options);
    m_search = pattern->valid() ? pattern : nullptr;
    m_searchGaveUp = false;
    m_idle.start();
}

void Highlighter::clear_search() {
    m_search.reset();
    m_searchGaveUp = false;
    m_idle.start();
}

void Highlighter::update_marks() {
    const long top =
        m_editor->send(SB::SCI_DOCLINEFROMVISIBLE,
                       static_cast<unsigned long>(m_editor->send(SB::SCI_GETFIRSTVISIBLELINE)));
    const long firstLine = std::max(0L, top - kMarginLines);
    const long lastLine = std::min(m_editor->lineCount() - 1,
                                   top + m_editor->send(SB::SCI_LINESONSCREEN) + kMarginLines);
    const long start =
        m_editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    const long end =
        m_editor->send(SB::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine));
    clearRange(kWordIndicator, m_wordStart, m_wordEnd);
    m_wordStart = start;
    m_wordEnd = end;
    markWordAtCaret(start, end);
    markSearch(start, end);
}

void Highlighter::clearRange(int indicator, long start, long end) {
    const long length = m_editor->length();
    start = std::min(start, length);
    m_editor->send(SB::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
    m_editor->send(SB::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(start),
                   std::min(end, length) - start);
}

void Highlighter::markWordAtCaret(long start, long end) {
    const auto caret = static_cast<unsigned long>(m_editor->currentPos());
    const long wordStart = m_editor->send(SB::SCI_WORDSTARTPOSITION, caret, 1);
    const long wordEnd = m_editor->send(SB::SCI_WORDENDPOSITION, caret, 1);
    const long selStart = m_editor->send(SB::SCI_GETSELECTIONSTART);
    const long selEnd = m_editor->send(SB::SCI_GETSELECTIONEND);
    // A selection other than the word itself is being worked on: no word to follow.
    if (wordEnd <= wordStart ||
        (selStart != selEnd && (selStart != wordStart || selEnd != wordEnd)))
        return;
    const auto *data = reinterpret_cast<const char *>(m_editor->send(
        SB::SCI_GETRANGEPOINTER, static_cast<unsigned long>(wordStart), wordEnd - wordStart));
    const QByteArray word(data, wordEnd - wordStart);
    m_editor->send(SB::SCI_SETINDICATORCURRENT, kWordIndicator);
    m_editor->send(SB::SCI_SETSEARCHFLAGS, SB::SCFIND_MATCHCASE | SB::SCFIND_WHOLEWORD);
    long from = start;
    while (from < end) {
        m_editor->send(SB::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), end);
        const long at = m_editor->sendString(
            SB::SCI_SEARCHINTARGET, static_cast<unsigned long>(word.size()), word.constData());
        if (at < 0)
            break;
        const long atEnd = m_editor->send(SB::SCI_GETTARGETEND);
        if (at != wordStart)
            m_editor->send(SB::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(at), atEnd - at);
        from = std::max(atEnd, at + 1);
    }
}

void Highlighter::markSearch(long start, long end) {
    if (m_background.busy()) {
        m_passWaiting = true;
        return;
    }
    if (!m_search || m_searchGaveUp) {
        clearRange(kSearchIndicator, m_searchStart, m_searchEnd);
        m_searchStart = m_searchEnd = 0;
        return;
    }
    struct Found {
        std::vector<std::pair<long, long>> ranges;
        bool gaveUp = false;
    };
    // The byte before the range is context for look-behinds and word boundaries, the one after
    // tells whether a line ends there.
    const long before = std::min(start, 1L);
    const long after = std::min(m_editor->length() - end, 1L);
    const std::function<Found(std::string_view)> job = [pattern = m_search, before,
                                                        after](std::string_view bytes) {
        Found found;
        const long to = static_cast<long>(bytes.size()) - after;
        long from = before;
        while (from <= to) {
            const search::TextMatch m = pattern->find_forward(bytes, from, to);
            found.gaveUp = !m.error.isEmpty();
            if (!m.found())
                break;
            if (m.end > m.start)
                found.ranges.emplace_back(m.start - before, m.end - m.start);
            from = std::max(m.end, m.start + 1);
        }
        return found;
    };
    m_background.run<Found>(m_editor->bytes(start - before, end + after), job,
                            [this, start, end, pattern = m_search](Found found, bool stale) {
                                if (stale || m_passWaiting || pattern != m_search) {
                                    m_passWaiting = false;
                                    m_idle.start();
                                    return;
                                }
                                m_searchGaveUp = found.gaveUp;
                                clearRange(kSearchIndicator, m_searchStart, m_searchEnd);
                                m_searchStart = start;
                                m_searchEnd = end;
                                m_editor->send(SB::SCI_SETINDICATORCURRENT, kSearchIndicator);
                                for (const auto &[at, length] : found.ranges)
                                    m_editor->send(SB::SCI_INDICATORFILLRANGE,
                                                   static_cast<unsigned long>(start + at), length);
                            });
}

} // namespace editing
