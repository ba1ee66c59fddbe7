#pragma once

#include <QByteArray>
#include <functional>

namespace editor {

class EditorControl;

// The 25 words of keyword set 0.
extern const char *const kKeywordSet0;

// The control's design settings, applied once when it is created.
void apply_creation_settings(EditorControl &editor);

// What Scintilla keeps per document rather than per view: code page, lexer with its fold
// properties, keyword sets, tab width. For the first document through setup_editor, for every
// further one when it is created.
void prepare_document(EditorControl &editor, const QByteArray &keywordSet1);

// Initial text, margins, folding, lexer, keyword sets, styles and fold markers.
// leafNames is called twice (keyword set 1, then the word list); rebuildWordList gets the keywords
// followed by a space and the leaf names.
void setup_editor(EditorControl &editor, const std::function<QByteArray()> &leafNames,
                  const std::function<void(const QByteArray &)> &rebuildWordList);

} // namespace editor
