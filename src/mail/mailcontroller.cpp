#include "mail/mailcontroller.h"

#include <QWidget>

namespace mail {

MailController::MailController(editor::EditorControl *, platform::StatusBar *, QWidget *mainWindow)
    : QObject(mainWindow) {}
void MailController::open_send_window() {}

} // namespace mail
