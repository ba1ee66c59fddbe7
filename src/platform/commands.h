#pragma once
// The main window's commands: an action whose keys work wherever the focus is in the window.

#include <QAction>
#include <QKeySequence>
#include <QList>

namespace platform {

template <class Receiver, class Slot>
QAction *window_command(QObject *parent, const QString &text, Receiver *receiver, Slot slot,
                        const QList<QKeySequence> &keys = {}) {
    auto *a = new QAction(text, parent);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(a, &QAction::triggered, receiver, slot);
    return a;
}

template <class Receiver, class Slot>
QAction *window_command(QObject *parent, const QString &text, Receiver *receiver, Slot slot,
                        const QKeySequence &key) {
    return window_command(parent, text, receiver, slot,
                          key.isEmpty() ? QList<QKeySequence>{} : QList<QKeySequence>{key});
}

} // namespace platform
