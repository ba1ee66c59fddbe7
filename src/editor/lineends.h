#pragma once
// Line ends of a document: a new one uses LF, an opened one keeps the kind its first line end has.

#include <QByteArray>
#include <QString>

namespace editor {

class EditorControl;

// Scintilla's end-of-line mode (SC_EOL_CRLF, SC_EOL_CR or SC_EOL_LF) of the first line end in
// bytes; SC_EOL_LF when there is none.
int detect_eol_mode(const QByteArray &bytes);
QByteArray line_end_bytes(int eolMode);
// The line end the editor inserts for Enter.
QByteArray document_line_end(const EditorControl &editor);
// "LF", "CR LF" or "CR", for the status bar.
QString line_end_name(int eolMode);

} // namespace editor
