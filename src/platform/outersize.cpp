#include "platform/outersize.h"

#include <QEvent>
#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

QMargins frameOf(const QWidget *w) {
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

QSize extent(const QMargins &m) {
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

class OuterSizeKeeper : public QObject {
public:
    explicit OuterSizeKeeper(QWidget *window) : QObject(window), m_frame(frameOf(window)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show: {
            // NOTE: X11 window managers announce the frame in a property that Qt reads lazily and
            // sends no event for, so it is looked at again a few times after mapping.
            auto *w = static_cast<QWidget *>(watched);
            for (int ms : {50, 200, 500, 1000, 2000})
                QTimer::singleShot(ms, this, [this, w] { follow(w); });
            follow(w);
            break;
        }
        case QEvent::WindowActivate:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::WindowStateChange:
            follow(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow(QWidget *w) {
        const QMargins frame = frameOf(w);
        if (frame == m_frame)
            return;
        const QMargins before = m_frame;
        m_frame = frame;
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
            return; // the window manager decides the size there
        const QSize outer = w->size() + extent(before);
        w->resize((outer - extent(frame)).expandedTo(QSize(0, 0)));
    }

    QMargins m_frame;
};

} // namespace

void keep_outer_size(QWidget *window) {
    window->installEventFilter(new OuterSizeKeeper(window));
}

} // namespace platform
