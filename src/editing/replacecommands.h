#pragma once
// Find next, replace and replace all on the code editor's document, for the "替换" window and for
// repeating its last search with F3.

#include "editing/replacewindow.h"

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
};

class ReplaceCommands {
public:
    explicit ReplaceCommands(editor::EditorControl *editor) : m_editor(editor) {}

    // Selects the next match after the selection (down) or the nearest one before it (up).
    Outcome find_next(const ReplaceRequest &request, bool down = true);
    // Replaces the selection when it is a match, then selects the next match.
    Outcome replace_one(const ReplaceRequest &request);
    // Every match in the document or the selection, as one undo step.
    Outcome replace_all(const ReplaceRequest &request);

private:
    std::string_view documentBytes() const;
    // Puts bytes in place of [start, end) with one call, as one undo step.
    void replaceRange(long start, long end, const QByteArray &bytes);

    editor::EditorControl *m_editor;
};

} // namespace editing
