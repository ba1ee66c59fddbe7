#pragma once
// Commands on whole lines of the code editor: go to, comment toggle, duplicate, delete, move.
// Each change is one undo step.

#include "editing/linetext.h"

namespace editor {
class EditorControl;
}

namespace editing {

class LineCommands {
public:
    explicit LineCommands(editor::EditorControl *editor) : m_editor(editor) {}

    // Moves the caret to the line and column (past the end: the last line, the line's end) and
    // scrolls it to the middle of the view.
    void go_to(LineColumn at);
    void toggle_comment();
    void duplicate_lines();
    void delete_lines();
    void move_lines(bool up);

private:
    // The lines the selection touches, as [first, last]; a selection that ends at the start of a
    // line leaves that line out.
    struct LineSpan {
        long first;
        long last;
        long start; // position of the first line's start
        long end;   // position after the last line's end, its line end included
    };
    LineSpan selectedLines() const;

    editor::EditorControl *m_editor;
};

} // namespace editing
