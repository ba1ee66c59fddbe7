#pragma once
// The line-number margin grows with the document, so every digit of the last number shows.

namespace editor {

class EditorControl;

// Narrowest width, as the editor is set up.
constexpr long kLineNumberMarginMinWidth = 30;
// Widens (or narrows back) margin 0 to the last line number's text width plus padding.
void fit_line_number_margin(EditorControl &editor);
// Fits the margin whenever lines are added or removed.
void keep_line_number_margin_fitted(EditorControl &editor);

} // namespace editor
