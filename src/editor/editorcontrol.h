#pragma once
// The code editor control: a host widget holding the Scintilla component. It raises the three
// editor events (character added, key down before the component acts, margin click) and offers
// the guarded editor operations the rest of the program uses.

#include "text/encoding.h"

#include <QByteArray>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>
#include <functional>
#include <vector>

class QMenu;

namespace editor {

// The key-down event's key codes (Windows virtual-key values) and modifier bits.
namespace key {
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;
constexpr int Escape = 27;
constexpr int F1 = 0x70;

constexpr int CtrlBit = 1;
constexpr int ShiftBit = 2;
constexpr int AltBit = 4;
} // namespace key

// NOTE: QsciScintillaBase handles keys in keyPressEvent; overriding it is the only place to see a
// key before the component does.
class ScintillaView : public QsciScintillaBase {
    Q_OBJECT
public:
    explicit ScintillaView(QWidget *parent = nullptr);
    // Returns false when a handler discarded the key.
    std::function<bool(int key, int modifiers)> onKeyDown;
    // True while an input method's uncommitted (preedit) text is being put in.
    bool isComposing() const { return m_composing; }

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Ctrl+= / Ctrl++ / Ctrl+- / Ctrl+0 (keypad's too): zoom in, out, back to normal.
    bool zoomKey(const QKeyEvent *event);

    bool m_composing = false;
    int m_wheelZoom = 0; // wheel angle not yet turned into a zoom step
};

class EditorControl : public QWidget {
    Q_OBJECT
public:
    using KeyDownHandler = std::function<bool(int key, int modifiers)>;

    explicit EditorControl(QWidget *parent = nullptr);

    ScintillaView *view() const { return m_view; }
    long send(unsigned int msg, unsigned long wParam = 0, long lParam = 0) const;
    long sendString(unsigned int msg, unsigned long wParam, const char *lParam) const;

    // A widget shown above the component, inside the control's own rectangle (the document tabs).
    void setTopBar(QWidget *bar);

    // Key-down handlers run in order before the component sees the key; any false discards it.
    void addKeyDownHandler(KeyDownHandler handler);

    // Windows virtual-key code for a Qt key (8 Backspace, 13 Enter, ...), 0 when none.
    static int virtualKeyCode(int qtKey);

    // Operations with the guards the control adds.
    QByteArray text() const;                        // every byte, NUL included
    void setDocumentBytes(const QByteArray &bytes); // replaces all, one undoable edit
    void addText(const QByteArray &bytes);          // at the caret
    QByteArray lineText(long line) const;           // with its line end; empty for line < 0
    QByteArray bytes(long from, long to) const;     // [from, to), kept inside the document
    long lineIndentation(long line) const;          // 0 outside the document
    void gotoLine(long line);                       // not sent for line < 0
    long length() const;
    long currentPos() const;
    long lineFromPosition(long pos) const;
    long lineCount() const;

    // Encoding of the file behind the document; a new document is GBK.
    text::Encoding encoding() const { return m_encoding; }
    void setEncoding(text::Encoding e) { m_encoding = e; }

    // Call before moving the caret far away (go to line, a link, the next mark), so that the
    // place it leaves can be gone back to.
    void announce_jump() { emit aboutToJump(); }

    // The component's Chinese context menu, built on demand (exposed for tests).
    QMenu *buildContextMenu(QWidget *parent);

signals:
    // One event per typed character, carrying its UTF-8 bytes.
    void charAdded(const QByteArray &utf8);
    void marginClicked(int modifiers, int position, int margin);
    void aboutToJump();

private:
    void onCharAdded(int ch);

    ScintillaView *m_view;
    std::vector<KeyDownHandler> m_keyDownHandlers;
    text::Encoding m_encoding = text::Encoding::Gbk;
};

// Encodes a Unicode code point (or a raw byte value below 0x80) as UTF-8.
QByteArray codePointToUtf8(int codePoint);

} // namespace editor
