#pragma once
// Find next, replace and replace all on the code editor's document, for the "替换" window and for
// repeating its last search with F3. The regular expression runs in a worker thread over a copy
// of the document, so a pattern that backtracks for seconds never freezes the window.

#include "editing/backgroundsearch.h"
#include "editing/replacewindow.h"

#include <functional>
#include <string_view>

namespace editor {
class EditorControl;
}

namespace editing {

// What one command did, for the window's message line.
struct Outcome {
    QString message;
    bool error = false;
    bool found = false;
    bool pending = false; // still searching: the final outcome follows
};

class ReplaceCommands {
public:
    // Called with the outcome: at once when the search is quick, else first with a pending
    // outcome and again when the search has ended.
    using OutcomeHandler = std::function<void(const Outcome &)>;

    explicit ReplaceCommands(editor::EditorControl *editor) : m_editor(editor), m_search(editor) {}

    // Selects the next match after the selection (down) or the nearest one before it (up).
    void find_next(const ReplaceRequest &request, bool down, OutcomeHandler done);
    // Replaces the selection when it is a match, then selects the next match.
    void replace_one(const ReplaceRequest &request, OutcomeHandler done);
    // Every match in the document or the selection, as one undo step.
    void replace_all(const ReplaceRequest &request, OutcomeHandler done);

    bool busy() const { return m_search.busy(); }

private:
    // Runs job on a copy of the document; refuses while another search runs.
    template <class R>
    bool runSearch(const OutcomeHandler &done, std::function<R(std::string_view)> job,
                   std::function<void(R)> apply);
    // Puts bytes in place of [start, end) with one call, as one undo step.
    void replaceRange(long start, long end, const QByteArray &bytes);

    editor::EditorControl *m_editor;
    BackgroundSearch m_search;
};

} // namespace editing
