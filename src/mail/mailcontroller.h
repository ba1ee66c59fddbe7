#pragma once
// Opens the Send window and mails the code. Placeholder until mail lands.

#include <QObject>

class QWidget;
namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}

namespace mail {

class MailController : public QObject {
    Q_OBJECT
public:
    MailController(editor::EditorControl *editor, platform::StatusBar *status,
                   QWidget *mainWindow);

public slots:
    void open_send_window();
};

} // namespace mail
