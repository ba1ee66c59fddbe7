#include "mail/mailcontroller.h"

#include "editor/editorcontrol.h"
#include "mail/sendwindow.h"
#include "mail/smtpclient.h"
#include "platform/statusbar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWidget>

namespace mail {

MailController::MailController(editor::EditorControl *editor, platform::StatusBar *status,
                               QWidget *mainWindow)
    : QObject(mainWindow), m_editor(editor), m_status(status), m_mainWindow(mainWindow),
      m_client(&SmtpClient::instance()), m_providers(loadProviders()) {}

void MailController::open_send_window() {
    if (m_status)
        m_status->set_status(0, QStringLiteral("状态：发送邮件"));
    SendWindow window(m_mainWindow);
    m_window = &window;
    connect(&window, &SendWindow::attachRequested, this, &MailController::pick_attachment);
    connect(&window, &SendWindow::sendRequested, this, &MailController::start_sending);
    for (const MailProvider &provider : m_providers)
        window.providerBox->addItem(provider.suffix);
    init_send_window();
    platform::load_window(&window, m_mainWindow, true);
    m_window = nullptr;
}

void MailController::init_send_window() {
    platform::set_focus(m_window->senderBox);
    m_window->providerBox->setCurrentIndex(0);
    m_window->bodyBox->setPlainText(m_editor ? QString::fromUtf8(m_editor->text()) : QString());
    m_window->passwordBox->setText(m_remembered.password);
    const qsizetype at = m_remembered.sender.indexOf(QLatin1Char('@'));
    m_window->senderBox->setText(at < 0 ? QString() : m_remembered.sender.left(at));
    m_window->recipientBox->setText(m_remembered.recipient);
}

void MailController::pick_attachment() {
    m_fileDialog.kind = platform::FileDialogKind::Open;
    m_fileDialog.filter.clear();
    m_fileDialog.initialDirectory = platform::program_directory();
    if (!platform::run_file_dialog(m_fileDialog))
        return;
    // The list keeps the full path; the state image (3) shows nothing here.
    m_window->attachmentList->addItem(m_fileDialog.fileName);
}

void MailController::start_sending() {
    SendWindow *w = m_window;
    const int item = w->providerBox->currentIndex();
    m_remembered.sender =
        w->senderBox->text() + (item >= 0 ? w->providerBox->itemText(item) : QString());
    m_remembered.password = w->passwordBox->text();
    m_remembered.recipient = w->recipientBox->text();
    m_remembered.cc = w->ccBox->text();
    m_remembered.subject = w->subjectBox->text();
    m_remembered.body = w->bodyBox->toPlainText();

    const auto refuse = [](const QString &message, QWidget *box) {
        platform::message_box(message, platform::Buttons::Ok, platform::Icon::Error);
        platform::set_focus(box);
    };
    if (!m_remembered.sender.contains(QLatin1Char('@')))
        return refuse(QStringLiteral("请正确填写发信人邮箱地址！"), w->senderBox);
    if (m_remembered.password.isEmpty())
        return refuse(QStringLiteral("请正确填写发信人邮箱密码！"), w->passwordBox);
    if (!m_remembered.recipient.contains(QLatin1Char('@')))
        return refuse(QStringLiteral("请正确填写收信人邮箱地址！"), w->recipientBox);
    if (m_remembered.subject.isEmpty()) {
        // Only OK: a mail never goes out without a subject.
        platform::message_box(QStringLiteral("确认不填写邮件主题吗？"));
        platform::set_focus(w->subjectBox);
        return;
    }
    deliver_mail();
}

void MailController::deliver_mail() {
    SendWindow *w = m_window;
    const int item = w->providerBox->currentIndex();
    if (item >= 0 && item < m_providers.size()) {
        const MailProvider &provider = m_providers.at(item);
        m_client->mail_connect(provider.host, provider.port, w->senderBox->text(),
                               m_remembered.password);
    }
    for (int i = 0; i < w->attachmentList->count(); ++i)
        m_client->mail_add_attachment(w->attachmentList->item(i)->text());

    // NOTE: the body box hands back bare line feeds; mail text breaks lines with CR LF.
    QString body = m_remembered.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    const QString error =
        m_client->mail_send(m_remembered.subject, body, m_remembered.recipient, m_remembered.cc,
                            QString(), m_remembered.sender, m_remembered.sender);
    if (error.isEmpty()) {
        platform::message_box(QStringLiteral("发送成功！"));
        platform::close_window(w);
        return;
    }
    platform::message_box(error);
}

} // namespace mail
