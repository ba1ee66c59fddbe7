/*
 * Wraps the Scintilla component in a host widget and filters what goes in and out of it. A key
 * press is tried as a zoom key first, then loses its text if Ctrl is held, then goes through the
 * registered handlers, and reaches the component only if none of them discards it. Typed
 * characters come back as UTF-8 through charAdded, except while an input method is still
 * composing. The editing operations are thin wrappers around Scintilla messages, with checks where
 * a negative or oversized argument would be misread.
 */
#include "editor/editorcontrol.h"

#include <QInputMethodEvent>

#include "platform/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace editor {

using SB = QsciScintillaBase;

ScintillaView::ScintillaView(QWidget *parent) : QsciScintillaBase(parent) {}

// Returns true when the key was used up, in which case neither the handlers nor the component see
// it. Alt and Meta are ruled out because AltGr can be reported as Ctrl+Alt and must stay free for
// typing.
bool ScintillaView::zoomKey(const QKeyEvent *event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    switch (event->key()) {
    case Qt::Key_Equal:
    // With Shift held the same physical key may be reported as Plus instead of Equal, so both zoom
    // in; Minus and Underscore pair up likewise.
    case Qt::Key_Plus:
        SendScintilla(SCI_ZOOMIN);
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        SendScintilla(SCI_ZOOMOUT);
        return true;
    case Qt::Key_0:
        if (mods & Qt::ShiftModifier)
            return false;
        SendScintilla(SCI_SETZOOM, 0UL);
        return true;
    default:
        return false;
    }
}

void ScintillaView::keyPressEvent(QKeyEvent *event) {
    if (zoomKey(event)) {
        event->accept();
        return;
    }
    // The copy has empty text, so the nested call skips this branch and the recursion ends after
    // one level. Handlers therefore run once, in that nested call.
    if ((event->modifiers() & Qt::ControlModifier) && !event->text().isEmpty()) {
        // NOTE: the component inserts the text of any key its key map does not use, Ctrl held
        // or not, so Ctrl+= would type "=". With the text taken away the key map still gets
        // the key, and no Ctrl combination types anything.
        QKeyEvent bare(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), QString(),
                       event->isAutoRepeat(), event->count());
        // A new event starts out accepted. Clearing the flag and copying the result back lets a
        // key that nobody used travel on to the parent widget.
        bare.setAccepted(false);
        keyPressEvent(&bare);
        event->setAccepted(bare.isAccepted());
        return;
    }
    if (onKeyDown) {
        int mods = 0;
        if (event->modifiers() & Qt::ControlModifier)
            mods |= key::CtrlBit;
        if (event->modifiers() & Qt::ShiftModifier)
            mods |= key::ShiftBit;
        if (event->modifiers() & Qt::AltModifier)
            mods |= key::AltBit;
        // Keys without a virtual-key code reach the handlers as 0. Modifiers are added up as bits,
        // so Ctrl+Shift arrives as 1 + 2 = 3. A discarded key is accepted so that Qt does not
        // offer it to the parent.
        if (!onKeyDown(EditorControl::virtualKeyCode(event->key()), mods)) {
            event->accept();
            return;
        }
    }
    QsciScintillaBase::keyPressEvent(event);
}

void ScintillaView::wheelEvent(QWheelEvent *event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel zooms, a step a notch, in either direction of the wheel.
        const QPoint delta = event->angleDelta();
        // The axis that moved further counts, with its sign, since some systems report a wheel
        // turn as horizontal while a modifier is held.
        const int steps = (std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y());
        // Qt reports 120 units for a usual wheel notch, but fine wheels and touchpads send less.
        // The rest is carried over: four events of 30 make one step, and 250 makes two steps with
        // 10 left.
        m_wheelZoom += steps;
        while (m_wheelZoom >= 120) {
            SendScintilla(SCI_ZOOMIN);
            m_wheelZoom -= 120;
        }
        while (m_wheelZoom <= -120) {
            SendScintilla(SCI_ZOOMOUT);
            m_wheelZoom += 120;
        }
        event->accept();
        return;
    }
    QsciScintillaBase::wheelEvent(event);
}

void ScintillaView::contextMenuEvent(QContextMenuEvent *event) {
    // Only a view placed directly in an EditorControl gets the custom menu; any other parent falls
    // back to the component's own handling.
    auto *control = qobject_cast<EditorControl *>(parentWidget());
    if (!control) {
        QsciScintillaBase::contextMenuEvent(event);
        return;
    }
    QMenu *menu = control->buildContextMenu(this);
    platform::dialogs().popupMenu(menu, event->globalPos());
    menu->deleteLater();
}

EditorControl::EditorControl(QWidget *parent) : QWidget(parent), m_view(new ScintillaView(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    // Focus given to the control goes on to the component; caret and selection stay.
    setFocusProxy(m_view);
    // The handler call stands to the left of && so that every handler runs even after an earlier
    // one returned false; swapping the operands would skip the later ones.
    m_view->onKeyDown = [this](int code, int mods) {
        bool pass = true;
        for (const auto &handler : m_keyDownHandlers)
            pass = handler(code, mods) && pass;
        return pass;
    };
    connect(m_view, &QsciScintillaBase::SCN_CHARADDED, this, &EditorControl::onCharAdded);
    connect(m_view, &QsciScintillaBase::SCN_MARGINCLICK, this,
            [this](int position, int modifiers, int margin) {
                emit marginClicked(modifiers, position, margin);
            });
}

long EditorControl::send(unsigned int msg, unsigned long wParam, long lParam) const {
    return m_view->SendScintilla(msg, wParam, lParam);
}

long EditorControl::sendString(unsigned int msg, unsigned long wParam, const char *lParam) const {
    return m_view->SendScintilla(msg, wParam, lParam);
}

// The cast holds because the constructor installs a QVBoxLayout. Inserting at index 0 puts the bar
// above the view, and the layout makes this control its parent.
void EditorControl::setTopBar(QWidget *bar) {
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
}

void EditorControl::addKeyDownHandler(KeyDownHandler handler) {
    m_keyDownHandlers.push_back(std::move(handler));
}

int EditorControl::virtualKeyCode(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Backspace:
        return key::Backspace;
    case Qt::Key_Tab:
        return key::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return key::Enter;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return key::Escape;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        break;
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey; // same values as the virtual-key codes
    // Both ranges are consecutive, so the offset carries over: F5 gives 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return key::F1 + (qtKey - Qt::Key_F1);
    return 0;
}

// A negative value is taken as a sign-extended byte and brought back to 0 to 255, so -23 becomes
// 233 and is encoded as C3 A9. Values below 0x80 are already their own UTF-8 byte.
QByteArray codePointToUtf8(int cp) {
    if (cp < 0)
        cp &= 0xFF;
    if (cp < 0x80)
        return QByteArray(1, char(cp));
    const char32_t c = char32_t(cp);
    return QString::fromUcs4(&c, 1).toUtf8();
}

void ScintillaView::inputMethodEvent(QInputMethodEvent *event) {
    // NOTE: the component inserts the preedit string as document text and raises a character
    // event for each of its characters; those are marked so they are not taken as typing.
    m_composing = event->commitString().isEmpty() && !event->preeditString().isEmpty();
    QsciScintillaBase::inputMethodEvent(event);
    // The component raises its character events during the call above, so the mark has to cover
    // exactly that call; left set, it would silence real typing.
    m_composing = false;
}

void EditorControl::onCharAdded(int ch) {
    // Text an input method shows while the user is still choosing is not typed yet; only the
    // committed text counts, once.
    if (m_view->isComposing())
        return;
    emit charAdded(codePointToUtf8(ch));
}

QByteArray EditorControl::text() const {
    const long len = length();
    // One byte more than the text, because SCI_GETTEXT also writes a closing NUL; truncate removes
    // it again.
    QByteArray buffer(len + 1, '\0');
    m_view->SendScintilla(SB::SCI_GETTEXT, static_cast<unsigned long>(len + 1), buffer.data());
    buffer.truncate(len);
    return buffer;
}

QByteArray EditorControl::bytes(long from, long to) const {
    const long len = length();
    // The order matters: once from lies inside the document it can serve as the lower bound for
    // to. With 10 bytes, (8, 20) gives the last two and (6, 2) gives an empty array instead of a
    // negative length.
    from = std::clamp(from, 0L, len);
    to = std::clamp(to, from, len);
    // NOTE: the range pointer closes the document's gap over the range only; the bytes are copied
    // before the document can change.
    const auto *data = reinterpret_cast<const char *>(
        send(SB::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    return QByteArray(data, to - from);
}

void EditorControl::setDocumentBytes(const QByteArray &bytes) {
    // NOTE: SCI_SETTEXT stops at the first NUL; clearing and adding keeps every byte.
    send(SB::SCI_BEGINUNDOACTION);
    send(SB::SCI_CLEARALL);
    sendString(SB::SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    send(SB::SCI_ENDUNDOACTION);
    // SCI_ADDTEXT leaves the caret behind the added text, so it is moved back to the start.
    send(SB::SCI_GOTOPOS, 0);
}

void EditorControl::addText(const QByteArray &bytes) {
    sendString(SB::SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
}

QByteArray EditorControl::lineText(long line) const {
    if (line < 0)
        return {};
    const long len = send(SB::SCI_LINELENGTH, static_cast<unsigned long>(line));
    // Covers the empty last line and lines past the end, for which Scintilla reports length 0.
    if (len <= 0)
        return {};
    QByteArray buffer(len + 1, '\0');
    m_view->SendScintilla(SB::SCI_GETLINE, static_cast<unsigned long>(line), buffer.data());
    buffer.truncate(len);
    return buffer;
}

long EditorControl::lineIndentation(long line) const {
    if (line < 0 || line >= lineCount())
        return 0;
    return send(SB::SCI_GETLINEINDENTATION, static_cast<unsigned long>(line));
}

void EditorControl::gotoLine(long line) {
    // A negative line would turn into a huge unsigned number in the cast. Lines past the end need
    // no check, as Scintilla stops at the last one.
    if (line >= 0)
        send(SB::SCI_GOTOLINE, static_cast<unsigned long>(line));
}

long EditorControl::length() const {
    return send(SB::SCI_GETLENGTH);
}
long EditorControl::currentPos() const {
    return send(SB::SCI_GETCURRENTPOS);
}
long EditorControl::lineFromPosition(long pos) const {
    return pos < 0 ? 0 : send(SB::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
}
long EditorControl::lineCount() const {
    return send(SB::SCI_GETLINECOUNT);
}

// The entries' enabled states are a snapshot of the selection, undo history and clipboard at this
// moment, so build a new menu for each showing. The given parent owns it.
QMenu *EditorControl::buildContextMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    const bool editable = send(SB::SCI_GETREADONLY) == 0;
    const bool hasSelection = send(SB::SCI_GETSELECTIONSTART) != send(SB::SCI_GETSELECTIONEND);
    // Qt may return null here when the clipboard's content is not available.
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    const bool clipboardHasText = clip && clip->hasText();
    auto add = [&](const QString &label, bool enabled, unsigned int msg) {
        QAction *a = menu->addAction(label);
        a->setEnabled(enabled);
        // msg is captured by value because the action fires after this function has returned. With
        // this as context, the connection ends together with the control.
        connect(a, &QAction::triggered, this, [this, msg] { send(msg); });
    };
    add(QStringLiteral("撤消"), editable && send(SB::SCI_CANUNDO), SB::SCI_UNDO);
    add(QStringLiteral("重复"), editable && send(SB::SCI_CANREDO), SB::SCI_REDO);
    menu->addSeparator();
    add(QStringLiteral("剪切"), editable && hasSelection, SB::SCI_CUT);
    add(QStringLiteral("复制"), hasSelection, SB::SCI_COPY);
    add(QStringLiteral("粘贴"), editable && clipboardHasText, SB::SCI_PASTE);
    add(QStringLiteral("删除"), editable && hasSelection, SB::SCI_CLEAR);
    menu->addSeparator();
    add(QStringLiteral("选择全部"), true, SB::SCI_SELECTALL);
    return menu;
}

} // namespace editor
