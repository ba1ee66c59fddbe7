/*
 * Free functions over Qt widgets for geometry, properties, focus, dialogs, window loading and
 * shutdown. Geometry reads and writes share outerRect() and setOuterRect(), so a top-level window
 * is measured with its frame and a child widget by its own rectangle. Boxes, file dialogs and
 * menus are forwarded to dialogs(), so whichever implementation is installed answers them.
 */
#include "platform/toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace platform {

namespace {

QRect outerRect(const QWidget *w) {
    return w->isWindow() ? w->frameGeometry() : w->geometry();
}

void setOuterRect(QWidget *w, const QRect &r) {
    if (r == outerRect(w))
        return;
    if (w->isWindow()) {
        // move() places the frame; the frame's extra size comes off the client size.
        const QSize extra = w->frameGeometry().size() - w->geometry().size();
        w->move(r.topLeft());
        // With a frame that adds 10 by 30, an outer 400 by 300 leaves a client area of 390 by 270;
        // an outer size below the frame's gives 0.
        w->resize(std::max(0, r.width() - extra.width()), std::max(0, r.height() - extra.height()));
    } else {
        w->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
    }
}

} // namespace

// An omitted argument keeps the present value. For width and height -1 means the same, but for
// left and top it is a real coordinate. Other negative sizes become 0.
void move_control(QWidget *control, std::optional<int> left, std::optional<int> top,
                  std::optional<int> width, std::optional<int> height) {
    QRect r = outerRect(control);
    const int w = (width && *width != -1) ? *width : r.width();
    const int h = (height && *height != -1) ? *height : r.height();
    const QRect target(left.value_or(r.left()), top.value_or(r.top()), std::max(0, w),
                       std::max(0, h));
    setOuterRect(control, target);
}

QVariant get_property(QObject *control, Property property) {
    auto *w = qobject_cast<QWidget *>(control);
    switch (property) {
    case Property::Left:
        return w ? outerRect(w).left() : QVariant();
    case Property::Top:
        return w ? outerRect(w).top() : QVariant();
    case Property::Width:
        return w ? outerRect(w).width() : QVariant();
    case Property::Height:
        return w ? outerRect(w).height() : QVariant();
    case Property::CurrentPage:
        // Read by name, so the control's class need not be known here; an object without the
        // property gives an invalid QVariant.
        return control->property("currentPage");
    case Property::CurrentItem:
        return control->property("currentItem");
    }
    return QVariant();
}

void set_property(QObject *control, Property property, const QVariant &value) {
    auto *w = qobject_cast<QWidget *>(control);
    switch (property) {
    case Property::Left:
    case Property::Top:
    case Property::Width:
    case Property::Height: {
        if (!w)
            return;
        // Starting from the whole present rectangle keeps the other three values. moveLeft() and
        // moveTop() shift it, where setLeft() and setTop() would change its size.
        QRect r = outerRect(w);
        const int v = value.toInt();
        if (property == Property::Left)
            r.moveLeft(v);
        else if (property == Property::Top)
            r.moveTop(v);
        else if (property == Property::Width)
            r.setWidth(std::max(0, v));
        else
            r.setHeight(std::max(0, v));
        setOuterRect(w, r);
        return;
    }
    case Property::CurrentPage:
        control->setProperty("currentPage", value);
        return;
    case Property::CurrentItem:
        control->setProperty("currentItem", value);
        return;
    }
}

int client_width(QWidget *control) {
    return control->contentsRect().width();
}
int client_height(QWidget *control) {
    return control->contentsRect().height();
}

void set_focus(QWidget *control) {
    if (control)
        control->setFocus(Qt::OtherFocusReason);
}

Button message_box(const QString &text, Buttons buttons, Icon icon, const QString &caption) {
    return dialogs().messageBox(text, buttons, icon, caption);
}

std::optional<QString> input_box(const QString &prompt, const QString &title) {
    return dialogs().inputBox(prompt, title);
}

// component.fileName is both the pre-filled choice and the result; cancelling leaves it as it was.
bool run_file_dialog(FileDialogComponent &component) {
    FileDialogRequest request{component.kind, component.filter, component.initialDirectory,
                              component.fileName};
    const std::optional<QString> chosen = dialogs().fileDialog(request);
    if (!chosen)
        return false;
    component.fileName = *chosen;
    return true;
}

void popup_menu(QWidget *window, QMenu *menu) {
    Q_UNUSED(window);
    dialogs().popupMenu(menu, QCursor::pos() + QPoint(3, 3));
}

void load_window(QWidget *window, QWidget *parent, bool modal) {
    // Passing the flags with Qt::Window keeps this a top-level window; setParent() with the parent
    // alone would embed it as a child. Reparenting also hides it until it is shown below.
    if (parent && window->parentWidget() != parent)
        window->setParent(parent, window->windowFlags() | Qt::Window);
    if (modal) {
        // A QDialog blocks here until it is closed. Any other widget becomes application-modal,
        // and the call returns right after show().
        if (auto *dialog = qobject_cast<QDialog *>(window)) {
            dialog->exec();
            return;
        }
        window->setWindowModality(Qt::ApplicationModal);
    }
    window->show();
}

void close_window(QWidget *window) {
    if (window)
        window->close();
}

void process_pending_events() {
    // Handlers run inside this call, so the caller may be re-entered and widgets may be gone when
    // it returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int screen_width() {
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int screen_height() {
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

QString program_directory() {
    return QCoreApplication::applicationDirPath();
}

void end_program(int status) {
    // Through the event loop, so that owners can clean up (a running script is stopped).
    QApplication::closeAllWindows();
    // exit() returns to the caller; the event loop ends afterwards with this status.
    QCoreApplication::exit(status);
}

} // namespace platform
