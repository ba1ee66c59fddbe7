#include "editing/replacecommands.h"

#include "editor/editorcontrol.h"

namespace editing {

using SB = QsciScintillaBase;

namespace {

const QString kNotFound = QStringLiteral("没有找到");
const QString kFound = QStringLiteral("已找到");

} // namespace

std::string_view ReplaceCommands::documentBytes() const {
    // NOTE: the character pointer closes the document's gap, so the bytes are contiguous; it stays
    // valid until the next change of the document.
    const auto *data = reinterpret_cast<const char *>(m_editor->send(SB::SCI_GETCHARACTERPOINTER));
    return {data, static_cast<size_t>(m_editor->length())};
}

void ReplaceCommands::replaceRange(long start, long end, const QByteArray &bytes) {
    m_editor->send(SB::SCI_BEGINUNDOACTION);
    m_editor->send(SB::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    m_editor->sendString(SB::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                         bytes.constData());
    m_editor->send(SB::SCI_ENDUNDOACTION);
}

Outcome ReplaceCommands::find_next(const ReplaceRequest &request, bool down) {
    const search::TextPattern pattern(request.findText, request.options);
    if (!pattern.valid())
        return {pattern.error(), true, false};
    const std::string_view doc = documentBytes();
    const long length = static_cast<long>(doc.size());
    const long selStart = m_editor->send(SB::SCI_GETSELECTIONSTART);
    const long selEnd = m_editor->send(SB::SCI_GETSELECTIONEND);
    search::TextMatch m;
    if (down) {
        m = pattern.find_forward(doc, selEnd, length);
        // An empty match where the last one was would never move on.
        if (m.found() && m.start == m.end && m.start == selEnd && selStart == selEnd &&
            selEnd < length)
            m = pattern.find_forward(doc, m_editor->send(SB::SCI_POSITIONAFTER, selEnd), length);
    } else {
        m = pattern.find_backward(doc, selStart, 0);
    }
    if (!m.error.isEmpty())
        return {m.error, true, false};
    if (!m.found())
        return {kNotFound, false, false};
    m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(m.start), m.end);
    return {kFound, false, true};
}

Outcome ReplaceCommands::replace_one(const ReplaceRequest &request) {
    const search::TextPattern pattern(request.findText, request.options);
    if (!pattern.valid())
        return {pattern.error(), true, false};
    if (QString e = pattern.replacement_error(request.replacement); !e.isEmpty())
        return {e, true, false};
    const std::string_view doc = documentBytes();
    const long selStart = m_editor->send(SB::SCI_GETSELECTIONSTART);
    const long selEnd = m_editor->send(SB::SCI_GETSELECTIONEND);
    const search::TextMatch m = pattern.find_forward(doc, selStart, static_cast<long>(doc.size()));
    if (!m.error.isEmpty())
        return {m.error, true, false};
    if (!m.found() || m.start != selStart || m.end != selEnd)
        return find_next(request); // the selection is no match: show the next one first
    const QByteArray bytes = pattern.expand(doc, m.start, m.end, request.replacement);
    replaceRange(m.start, m.end, bytes);
    const long after = m.start + bytes.size();
    m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(after), after);
    const Outcome next = find_next(request);
    const QString done = QStringLiteral("已替换 1 处");
    return {next.error ? next.message : done, next.error, next.found};
}

Outcome ReplaceCommands::replace_all(const ReplaceRequest &request) {
    const search::TextPattern pattern(request.findText, request.options);
    const std::string_view doc = documentBytes();
    long from = 0;
    long to = static_cast<long>(doc.size());
    if (request.inSelection) {
        from = m_editor->send(SB::SCI_GETSELECTIONSTART);
        to = m_editor->send(SB::SCI_GETSELECTIONEND);
        if (from == to)
            return {QStringLiteral("没有选中的文本：请先选中要替换的范围。"), true, false};
    }
    const search::ReplaceResult r = pattern.replace_all(doc, from, to, request.replacement);
    if (!r.error.isEmpty())
        return {r.error, true, false};
    if (r.count > 0) {
        // One edit for the whole changed range: one undo step and one redraw.
        replaceRange(r.start, r.end, r.text);
        const long newTo = to + (r.text.size() - (r.end - r.start));
        if (request.inSelection)
            m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(from), newTo);
        else
            m_editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(r.start + r.text.size()));
    }
    return {QStringLiteral("已替换 %1 处").arg(r.count), false, r.count > 0};
}

} // namespace editing
