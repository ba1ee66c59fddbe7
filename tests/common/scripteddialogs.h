#pragma once
// Test double for the dialog seam: records every call and returns scripted answers in order.

#include "platform/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

struct DialogCall {
    enum Kind { Message, Input, File, Popup } kind;
    QString text;    // message text, input prompt
    QString caption; // caption or title
    platform::Buttons buttons = platform::Buttons::Ok;
    platform::Icon icon = platform::Icon::None;
    platform::FileDialogRequest file;
    QStringList menuItems; // texts of a popped-up menu
};

class ScriptedDialogs : public platform::Dialogs {
public:
    // Answers, consumed in order per kind; a missing answer is Cancel / nullopt.
    std::deque<platform::Button> messageAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<std::optional<QString>> fileAnswers;
    // For dialogs where several files may be chosen; when empty, fileAnswers answers them with
    // one file.
    std::deque<std::optional<QStringList>> fileListAnswers;
    std::deque<QString> popupAnswers; // text of the item to choose; empty for none
    // Runs while a message box would be open (e.g. to inspect state).
    std::function<void(const DialogCall &)> onCall;

    QList<DialogCall> calls;

    platform::Button messageBox(const QString &text, platform::Buttons buttons, platform::Icon icon,
                                const QString &caption) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title) override;
    std::optional<QString> fileDialog(const platform::FileDialogRequest &request) override;
    std::optional<QStringList> openFileNames(const platform::FileDialogRequest &request) override;
    QAction *popupMenu(QMenu *menu, const QPoint &globalPos) override;
};

// Installs a ScriptedDialogs for the lifetime of the guard.
class DialogGuard {
public:
    DialogGuard();
    ~DialogGuard();
    ScriptedDialogs &operator*() { return *m_dialogs; }
    ScriptedDialogs *operator->() { return m_dialogs; }

private:
    ScriptedDialogs *m_dialogs;
    std::unique_ptr<platform::Dialogs> m_previous;
};
