/*
 * Runs the searches of the replace window and applies their results to the editor. Each command
 * checks its pattern, reads the selection, and hands runSearch() a job that sees only a copy of
 * the document and an apply step that may touch the editor. Results are byte positions in that
 * copy, so they are dropped once the text has changed. replace_one() chains into find_next() from
 * its apply step to show the following match.
 */
#include "editing/replacecommands.h"

#include "editor/editorcontrol.h"

#include <memory>

namespace editing {

using SB = QsciScintillaBase;

namespace {

const QString kNotFound = QStringLiteral("没有找到");
const QString kFound = QStringLiteral("已找到");

} // namespace

// Returns false only when the search was refused. apply may start another search, as replace_one()
// does, so m_search has to be free again by the time it calls back.
template <class R>
bool ReplaceCommands::runSearch(const OutcomeHandler &done, std::function<R(std::string_view)> job,
                                std::function<void(R)> apply) {
    if (m_search.busy()) {
        done({QStringLiteral("上一次查找还没有结束，请稍候。"), true, false});
        return false;
    }
    m_search.run<R>(m_editor->bytes(0, m_editor->length()), std::move(job),
                    [done, apply = std::move(apply)](R result, bool stale) {
                        // The positions belong to the copied text; applied to changed text they
                        // could select or overwrite the wrong bytes.
                        if (stale)
                            done({QStringLiteral("查找期间文本有了改动，结果已作废，请重新查找。"),
                                  true, false});
                        else
                            apply(std::move(result));
                    });
    // A quick search has already reported through the callback by now, so the pending outcome is
    // sent only while something is still running.
    if (m_search.busy())
        done({QStringLiteral("正在查找…"), false, false, true});
    return true;
}

// Works through Scintilla's target, not the selection, so callers set the selection or caret
// themselves afterwards. The length is passed explicitly, so a zero byte in the text does not cut
// it short.
void ReplaceCommands::replaceRange(long start, long end, const QByteArray &bytes) {
    m_editor->send(SB::SCI_BEGINUNDOACTION);
    m_editor->send(SB::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    m_editor->sendString(SB::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                         bytes.constData());
    m_editor->send(SB::SCI_ENDUNDOACTION);
}

void ReplaceCommands::find_next(const ReplaceRequest &request, bool down, OutcomeHandler done) {
    // Shared because the job can outlive this call; the job's copy of the pointer keeps the
    // pattern alive.
    auto pattern = std::make_shared<const search::TextPattern>(request.findText, request.options);
    if (!pattern->valid())
        return done({pattern->error(), true, false});
    const long selStart = m_editor->send(SB::SCI_GETSELECTIONSTART);
    const long selEnd = m_editor->send(SB::SCI_GETSELECTIONEND);
    // Asked for now, since the job must not call the editor. It steps over a whole character,
    // which may be several bytes.
    const long after = m_editor->send(SB::SCI_POSITIONAFTER, static_cast<unsigned long>(selEnd));
    const std::function<search::TextMatch(std::string_view)> job = [=](std::string_view doc) {
        const long length = static_cast<long>(doc.size());
        if (!down)
            return pattern->find_backward(doc, selStart, 0);
        // Searches from the selection's end to the end of the document, without wrapping round.
        // With the caret at 5 before "ab", the pattern "x*" matches 5..5 again, so the search is
        // repeated from 6. At the end of the document there is nowhere to step to.
        search::TextMatch m = pattern->find_forward(doc, selEnd, length);
        // An empty match where the last one was would never move on.
        if (m.found() && m.start == m.end && m.start == selEnd && selStart == selEnd &&
            selEnd < length)
            m = pattern->find_forward(doc, after, length);
        return m;
    };
    runSearch<search::TextMatch>(done, job, [this, done](search::TextMatch m) {
        if (!m.error.isEmpty())
            return done({m.error, true, false});
        if (!m.found())
            return done({kNotFound, false, false});
        m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(m.start), m.end);
        done({kFound, false, true});
    });
}

void ReplaceCommands::replace_one(const ReplaceRequest &request, OutcomeHandler done) {
    auto pattern = std::make_shared<const search::TextPattern>(request.findText, request.options);
    if (!pattern->valid())
        return done({pattern->error(), true, false});
    if (QString e = pattern->replacement_error(request.replacement); !e.isEmpty())
        return done({e, true, false});
    const long selStart = m_editor->send(SB::SCI_GETSELECTIONSTART);
    const long selEnd = m_editor->send(SB::SCI_GETSELECTIONEND);
    struct Found {
        search::TextMatch match;
        QByteArray replacement;
    };
    const QString replacement = request.replacement;
    // Looks from the selection's start through the whole document, then compares the match with
    // the selection. The replacement is expanded here, where the copied text is at hand.
    const std::function<Found(std::string_view)> job = [=](std::string_view doc) {
        Found f{pattern->find_forward(doc, selStart, static_cast<long>(doc.size())), {}};
        if (f.match.start == selStart && f.match.end == selEnd)
            f.replacement = pattern->expand(doc, f.match.start, f.match.end, replacement);
        return f;
    };
    runSearch<Found>(done, job, [this, done, request, selStart, selEnd](Found f) {
        const search::TextMatch &m = f.match;
        if (!m.error.isEmpty())
            return done({m.error, true, false});
        // Both ends must agree: with 4..7 selected and a match at 4..9, nothing is replaced and
        // the next match is selected instead.
        if (!m.found() || m.start != selStart || m.end != selEnd)
            return find_next(request, true, done); // the selection is no match: show the next
        replaceRange(m.start, m.end, f.replacement);
        // The next search starts behind the inserted text, so replacing "a" with "aa" at 3 goes on
        // from 5 and does not match its own output.
        const long at = m.start + f.replacement.size();
        m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(at), at);
        // Finding no further match is still a success here: the message reports the replacement,
        // and found tells whether a next match is selected.
        find_next(request, true, [done](const Outcome &next) {
            if (next.pending || next.error)
                return done(next);
            done({QStringLiteral("已替换 1 处"), false, next.found});
        });
    });
}

void ReplaceCommands::replace_all(const ReplaceRequest &request, OutcomeHandler done) {
    auto pattern = std::make_shared<const search::TextPattern>(request.findText, request.options);
    long from = 0;
    long to = m_editor->length();
    if (request.inSelection) {
        from = m_editor->send(SB::SCI_GETSELECTIONSTART);
        to = m_editor->send(SB::SCI_GETSELECTIONEND);
        // An empty selection is refused, not widened to the whole document.
        if (from == to)
            return done({QStringLiteral("没有选中的文本：请先选中要替换的范围。"), true, false});
    }
    if (!pattern->valid())
        return done({pattern->error(), true, false});
    const QString replacement = request.replacement;
    const bool inSelection = request.inSelection;
    const std::function<search::ReplaceResult(std::string_view)> job = [=](std::string_view doc) {
        return pattern->replace_all(doc, from, to, replacement);
    };
    runSearch<search::ReplaceResult>(
        done, job, [this, done, from, to, inSelection](search::ReplaceResult r) {
            if (!r.error.isEmpty())
                return done({r.error, true, false});
            if (r.count > 0) {
                // One edit for the whole changed range: one undo step and one redraw.
                replaceRange(r.start, r.end, r.text);
                // Shifts the selection's end by the change in length: with 10..30 selected and
                // 12..20 replaced by 11 bytes, it becomes 30 + (11 - 8) = 33. The selection then
                // still covers the same passage, and the command can be repeated on it.
                const long newTo = to + (r.text.size() - (r.end - r.start));
                if (inSelection)
                    m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(from), newTo);
                else
                    m_editor->send(SB::SCI_GOTOPOS,
                                   static_cast<unsigned long>(r.start + r.text.size()));
            }
            // With no match, the text and the undo history stay untouched and the count is
            // reported as 0, which is not an error.
            done({QStringLiteral("已替换 %1 处").arg(r.count), false, r.count > 0});
        });
}

} // namespace editing
