/*
 * Finds out which line end a text uses and translates Scintilla's mode into bytes or a display
 * name, with LF for unknown modes.
 */
#include "editor/lineends.h"

#include "editor/editorcontrol.h"

namespace editor {

using SB = QsciScintillaBase;

int detect_eol_mode(const QByteArray &bytes) {
    const qsizetype at = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
    // In "a\rb\n" the CR at 1 lies before 3 - 1, so it stands alone; in "a\r\n" 1 is not below 1,
    // and the pair is recognised below.
    if (cr >= 0 && (at < 0 || cr < at - 1))
        return SB::SC_EOL_CR; // a lone CR comes first
    if (at < 0)
        return SB::SC_EOL_LF;
    return at > 0 && bytes[at - 1] == '\r' ? SB::SC_EOL_CRLF : SB::SC_EOL_LF;
}

QByteArray line_end_bytes(int eolMode) {
    switch (eolMode) {
    case SB::SC_EOL_CRLF:
        return QByteArrayLiteral("\r\n");
    case SB::SC_EOL_CR:
        return QByteArrayLiteral("\r");
    default:
        return QByteArrayLiteral("\n");
    }
}

QByteArray document_line_end(const EditorControl &editor) {
    return line_end_bytes(static_cast<int>(editor.send(SB::SCI_GETEOLMODE)));
}

QString line_end_name(int eolMode) {
    switch (eolMode) {
    case SB::SC_EOL_CRLF:
        return QStringLiteral("CR LF");
    case SB::SC_EOL_CR:
        return QStringLiteral("CR");
    default:
        return QStringLiteral("LF");
    }
}

} // namespace editor
