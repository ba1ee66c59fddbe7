#pragma once
// Puts preferences into effect on the Scintilla views.

#include "editing/preferences.h"

namespace editor {
class EditorControl;
}

namespace editing {

// The code editor: fonts, colours (light or dark), white space and line ends, wrapping, the
// current line, and the current document's tab width and tabs versus spaces.
// NOTE: tab width and tabs versus spaces belong to the Scintilla document, not the view: with
// several documents under one view, call this again after switching (SCI_SETDOCPOINTER).
void apply_preferences(editor::EditorControl &codeEditor, const Preferences &p);

// The output view: its font and size (its colours are its own, light text on black).
void apply_output_preferences(editor::EditorControl &output, const Preferences &p);

} // namespace editing
