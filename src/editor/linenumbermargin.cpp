/*
 * Measures the last line number in the margin's own style and resizes margin 0 to fit, repeating
 * this when the number of lines changes.
 */
#include "editor/linenumbermargin.h"

#include "editor/editorcontrol.h"

#include <QByteArray>
#include <algorithm>

namespace editor {

using SB = QsciScintillaBase;

namespace {
constexpr long kPadding = 8; // space between the number and the margin's edges
}

void fit_line_number_margin(EditorControl &editor) {
    const QByteArray last = QByteArray::number(std::max(1L, editor.lineCount()));
    const long textWidth =
        editor.sendString(SB::SCI_TEXTWIDTH, SB::STYLE_LINENUMBER, last.constData());
    // A text width of 20 gives the minimum 30; a width of 50 gives 58.
    const long width = std::max(kLineNumberMarginMinWidth, textWidth + kPadding);
    if (editor.send(SB::SCI_GETMARGINWIDTHN, 0) != width)
        editor.send(SB::SCI_SETMARGINWIDTHN, 0, width);
}

void keep_line_number_margin_fitted(EditorControl &editor) {
    QObject::connect(editor.view(), &SB::SCN_MODIFIED, &editor,
                     [&editor](int, int, const char *, int, int linesAdded) {
                         // Edits within a line cannot change the last number, so they skip the
                         // measuring.
                         if (linesAdded != 0)
                             fit_line_number_margin(editor);
                     });
}

} // namespace editor
