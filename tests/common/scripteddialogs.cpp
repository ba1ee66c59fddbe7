/*
 * Stands in for real dialogs in tests, so that code which opens one goes on at once without a
 * user. Each method builds a DialogCall, appends it to calls, runs onCall and then takes the front
 * answer of the queue for its kind, or a default if that queue is empty. DialogGuard swaps the
 * double in and out of the platform layer. Linking this code into a test also switches Qt's
 * standard paths to test mode before main() starts.
 */
#include "scripteddialogs.h"

#include <QAction>
#include <QMenu>
#include <QStandardPaths>

// The queue is read after onCall has run, so the callback may still add the answer for this very
// call. Without one, the result depends on the buttons: No for YesNo, Yes for YesNoDefaultYes, Ok
// for Ok, otherwise Cancel.
platform::Button ScriptedDialogs::messageBox(const QString &text, platform::Buttons buttons,
                                             platform::Icon icon, const QString &caption) {
    DialogCall call{DialogCall::Message,
                    text,
                    caption.isEmpty() ? platform::kDefaultCaption : caption,
                    buttons,
                    icon,
                    {},
                    {}};
    calls.append(call);
    if (onCall)
        onCall(call);
    if (messageAnswers.empty()) {
        if (buttons == platform::Buttons::YesNo)
            return platform::Button::No;
        if (buttons == platform::Buttons::YesNoDefaultYes)
            return platform::Button::Yes;
        return buttons == platform::Buttons::Ok ? platform::Button::Ok : platform::Button::Cancel;
    }
    const platform::Button answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &prompt, const QString &title) {
    DialogCall call{DialogCall::Input,
                    prompt,
                    title.isEmpty() ? platform::kDefaultInputTitle : title,
                    platform::Buttons::OkCancel,
                    platform::Icon::None,
                    {},
                    {}};
    calls.append(call);
    if (onCall)
        onCall(call);
    if (inputAnswers.empty())
        return std::nullopt;
    // A queued nullopt acts as an explicit cancel. The answer is swapped out before its entry is
    // removed from the queue.
    std::optional<QString> answer;
    answer.swap(inputAnswers.front());
    inputAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::fileDialog(const platform::FileDialogRequest &request) {
    DialogCall call{DialogCall::File,     {},      {}, platform::Buttons::OkCancel,
                    platform::Icon::None, request, {}};
    calls.append(call);
    if (onCall)
        onCall(call);
    if (fileAnswers.empty())
        return std::nullopt;
    std::optional<QString> answer;
    answer.swap(fileAnswers.front());
    fileAnswers.pop_front();
    return answer;
}

std::optional<QStringList>
ScriptedDialogs::openFileNames(const platform::FileDialogRequest &request) {
    // This queue is checked before onCall runs, so a list answer must be queued before the dialog
    // opens. The fallback leaves recording to fileDialog(), which keeps it at one entry per
    // dialog.
    if (fileListAnswers.empty()) {
        const std::optional<QString> one = fileDialog(request);
        return one ? std::optional<QStringList>(QStringList{*one}) : std::nullopt;
    }
    DialogCall call{DialogCall::File,     {},      {}, platform::Buttons::OkCancel,
                    platform::Icon::None, request, {}};
    calls.append(call);
    if (onCall)
        onCall(call);
    std::optional<QStringList> answer;
    answer.swap(fileListAnswers.front());
    fileListAnswers.pop_front();
    return answer;
}

QAction *ScriptedDialogs::popupMenu(QMenu *menu, const QPoint &) {
    DialogCall call{DialogCall::Popup, {}, {}, platform::Buttons::Ok, platform::Icon::None, {}, {}};
    for (QAction *a : menu->actions())
        call.menuItems << (a->isSeparator() ? QStringLiteral("-") : a->text());
    calls.append(call);
    if (onCall)
        onCall(call);
    if (popupAnswers.empty())
        return nullptr;
    // The answer is used up even if no item has that text, in which case the result is nullptr as
    // for a dismissed menu. With equal texts the first item wins.
    const QString choice = popupAnswers.front();
    popupAnswers.pop_front();
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->text() == choice) {
            a->trigger(); // as the real menu does
            return a;
        }
    return nullptr;
}

// setDialogs() takes ownership of the double and hands back the one installed before. m_dialogs is
// a plain pointer, valid only while the double stays installed, so nested guards must end in
// reverse order.
DialogGuard::DialogGuard() : m_dialogs(new ScriptedDialogs) {
    m_previous = platform::setDialogs(std::unique_ptr<platform::Dialogs>(m_dialogs));
}

DialogGuard::~DialogGuard() {
    platform::setDialogs(std::move(m_previous));
}

namespace {
// Tests never read or write the user's own settings (last folder, recent files, session).
void useTestSettings() {
    QStandardPaths::setTestModeEnabled(true);
}
} // namespace
// Runs during static initialisation, so test mode is on before any test asks for a path.
Q_CONSTRUCTOR_FUNCTION(useTestSettings)
