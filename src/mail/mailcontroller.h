#pragma once
// Opens the Send window, checks what the user entered and mails the code through the program's
// SMTP client. Holds the mail fields remembered for the run (in memory only).

#include "mail/providers.h"
#include "mail/sendwindow.h"
#include "mail/smtpclient.h"
#include "platform/toolkit.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}

class QAction;

namespace mail {

class MailController : public QObject {
    Q_OBJECT
public:
    MailController(editor::EditorControl *editor, platform::StatusBar *status, QWidget *mainWindow);

    // The providers offered in the combo box; loaded from the settings at construction.
    void setProviders(const QList<MailProvider> &providers) { m_providers = providers; }
    // The client used for sending; the program-wide one unless replaced.
    void setClient(SmtpClient *client);
    // The open Send window, or null.
    SendWindow *sendWindow() const { return m_window; }
    // "发送代码", for the window's menu and toolbar.
    QAction *sendAction() const { return m_sendAction; }

public slots:
    // Returns when the Send window has been closed.
    void open_send_window();

private:
    QAction *m_sendAction;
    void init_send_window();
    void pick_attachment();
    void start_sending(const SendRequest &request);
    void deliver_mail();
    void sendConnected();
    void sendFinished(const QString &error);
    void cancelSending();
    void showStage(SmtpClient::Stage stage);
    void showPercent(int percent);

    // What the user typed at the last click of "开始发送".
    struct Remembered {
        QString sender; // account name and provider suffix
        QString password;
        QString recipient;
        QString cc;
        QString subject;
        QString body;
    };

    editor::EditorControl *m_editor;
    platform::StatusBar *m_status;
    QWidget *m_mainWindow;
    SmtpClient *m_client = nullptr;
    QList<MailProvider> m_providers;
    Remembered m_remembered;
    SendRequest m_request; // the click being delivered
    bool m_cancelled = false;
    QPointer<SendWindow> m_window;
    platform::FileDialogComponent m_fileDialog; // 通用对话框1
};

} // namespace mail
