/*
 * Runs the Send window and carries one mail from the user's click to the reported result. A click
 * passes through start_sending, deliver_mail, sendConnected and sendFinished; the last two are
 * normally reached through single-shot connections to the client's signals. m_window is set only
 * while open_send_window runs, so the handlers for client signals test it before use. m_cancelled
 * tells the later steps that the user has stopped the delivery.
 */
#include "mail/mailcontroller.h"

#include "editor/dialogfolder.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"

#include <QAction>
#include <QWidget>

namespace mail {

MailController::MailController(editor::EditorControl *editor, platform::StatusBar *status,
                               QWidget *mainWindow)
    : QObject(mainWindow), m_editor(editor), m_status(status), m_mainWindow(mainWindow),
      m_providers(loadProviders()) {
    setClient(&SmtpClient::instance());
    m_sendAction = new QAction(QStringLiteral("发送代码"), this);
    connect(m_sendAction, &QAction::triggered, this, &MailController::open_send_window);
}

// Dropping every connection from the old client also removes a single-shot one still waiting, so
// the old client can no longer drive a delivery. The new client must not be null.
void MailController::setClient(SmtpClient *client) {
    if (m_client)
        m_client->disconnect(this);
    m_client = client;
    connect(m_client, &SmtpClient::stageChanged, this, &MailController::showStage);
    connect(m_client, &SmtpClient::sendProgress, this, &MailController::showPercent);
}

void MailController::open_send_window() {
    if (m_status)
        m_status->set_status(0, QStringLiteral("状态：发送邮件"));
    SendWindow window(m_mainWindow);
    // Set before init_send_window, which uses m_window without a test.
    m_window = &window;
    connect(&window, &SendWindow::attachRequested, this, &MailController::pick_attachment);
    connect(&window, &SendWindow::sendRequested, this, &MailController::start_sending);
    connect(&window, &SendWindow::cancelRequested, this, &MailController::cancelSending);
    QStringList suffixes;
    for (const MailProvider &provider : m_providers)
        suffixes.append(provider.suffix);
    window.setProviders(suffixes);
    init_send_window();
    // Blocks until the window closes, so the whole delivery runs inside this call, and the window
    // can live on the stack.
    platform::load_window(&window, m_mainWindow, true);
    m_window = nullptr;
}

// Password, account and recipient come back from the last click, the body comes from the editor,
// and the provider starts at the first entry. That selection needs the list to be filled
// beforehand.
void MailController::init_send_window() {
    m_window->focusField(SendWindow::Field::Sender);
    m_window->selectProvider(0);
    m_window->setBody(m_editor ? QString::fromUtf8(m_editor->text()) : QString());
    m_window->setPassword(m_remembered.password);
    // The remembered sender includes the suffix, so it is cut at the first "@": with "ann" before
    // it, the index is 3 and left(3) gives "ann". Before any click the sender is empty, the index
    // is -1 and the account stays blank.
    const qsizetype at = m_remembered.sender.indexOf(QLatin1Char('@'));
    m_window->setAccount(at < 0 ? QString() : m_remembered.sender.left(at));
    m_window->setRecipient(m_remembered.recipient);
}

void MailController::pick_attachment() {
    m_fileDialog.kind = platform::FileDialogKind::Open;
    // The dialog object is a member and outlives each use, so its settings are put back every
    // time.
    m_fileDialog.filter.clear();
    m_fileDialog.initialDirectory = editor::dialog_start_folder(QString());
    if (!platform::run_file_dialog(m_fileDialog))
        return;
    // The list keeps the full path; the state image (3) shows nothing here.
    if (m_window)
        m_window->addAttachment(m_fileDialog.fileName);
}

// The fields are remembered before they are checked, so even a refused click fills in the window
// next time.
void MailController::start_sending(const SendRequest &request) {
    m_remembered.sender = request.account + request.providerSuffix;
    m_remembered.password = request.password;
    m_remembered.recipient = request.recipient;
    m_remembered.cc = request.cc;
    m_remembered.subject = request.subject;
    m_remembered.body = request.body;

    const auto refuse = [this](const QString &message, SendWindow::Field field) {
        platform::message_box(message, platform::Buttons::Ok, platform::Icon::Error);
        if (m_window)
            m_window->focusField(field);
    };
    // The test runs on account and suffix joined: "ann" passes with a suffix that holds "@" and is
    // refused with an empty one.
    if (!m_remembered.sender.contains(QLatin1Char('@')))
        return refuse(QStringLiteral("请正确填写发信人邮箱地址！"), SendWindow::Field::Sender);
    if (m_remembered.password.isEmpty())
        return refuse(QStringLiteral("请正确填写发信人邮箱密码！"), SendWindow::Field::Password);
    if (!m_remembered.recipient.contains(QLatin1Char('@')))
        return refuse(QStringLiteral("请正确填写收信人邮箱地址！"), SendWindow::Field::Recipient);
    if (m_remembered.subject.isEmpty()) {
        // Only OK: a mail never goes out without a subject.
        platform::message_box(QStringLiteral("确认不填写邮件主题吗？"));
        if (m_window)
            m_window->focusField(SendWindow::Field::Subject);
        return;
    }
    // Copied only after all checks pass, because the delivery reads it after this call has
    // returned.
    m_request = request;
    deliver_mail();
}

void MailController::deliver_mail() {
    // Must be cleared for each delivery, or an earlier cancel would make sendConnected stop at
    // once.
    m_cancelled = false;
    if (m_window)
        m_window->setBusy(true);
    const int item = m_request.provider;
    // An index outside the list, such as -1, has no server to connect to and goes straight to the
    // sending step.
    if (item < 0 || item >= m_providers.size())
        return sendConnected();
    const MailProvider &provider = m_providers.at(item);
    // The result of connecting is not examined: a failed connection shows in the send's result.
    connect(m_client, &SmtpClient::connectFinished, this, &MailController::sendConnected,
            Qt::SingleShotConnection);
    // Called after the connection above is made, so a result signalled during the call is not
    // missed. The login gets the account as typed, without the suffix.
    m_client->mail_connect(provider.host, provider.port, m_request.account, m_remembered.password,
                           provider.security);
}

void MailController::sendConnected() {
    // A cancel during connecting ends here before anything is sent; sendFinished then only frees
    // the window and shows no message.
    if (m_cancelled)
        return sendFinished(SmtpClient::cancelledText());
    for (const QString &path : m_request.attachments)
        m_client->mail_add_attachment(path);

    // NOTE: the body box hands back bare line feeds; mail text breaks lines with CR LF.
    QString body = m_remembered.body;
    // Existing CR LF pairs are reduced to LF first, or the next step would turn "\r\n" into
    // "\r\r\n".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    connect(m_client, &SmtpClient::sendFinished, this, &MailController::sendFinished,
            Qt::SingleShotConnection);
    m_client->mail_send(m_remembered.subject, body, m_remembered.recipient, m_remembered.cc,
                        QString(), m_remembered.sender, m_remembered.sender);
}

void MailController::sendFinished(const QString &error) {
    SendWindow *w = m_window;
    // Done before the cancel test, so a stopped delivery also leaves the window usable.
    if (w)
        w->setBusy(false);
    // The user stopped it, or closed the window: nothing to report.
    if (m_cancelled || !w)
        return;
    // An empty error means success, and only then is the window closed; after a failure it stays
    // open with its fields for another try.
    if (error.isEmpty()) {
        platform::message_box(QStringLiteral("发送成功！"));
        platform::close_window(w);
        return;
    }
    platform::message_box(error);
}

void MailController::cancelSending() {
    // Set before cancel(), so that a finish signal sent from inside that call already finds the
    // flag.
    m_cancelled = true;
    m_client->cancel();
}

void MailController::showStage(SmtpClient::Stage stage) {
    if (!m_window)
        return;
    switch (stage) {
    case SmtpClient::Stage::Connecting:
        return m_window->setProgress(QStringLiteral("正在连接…"));
    case SmtpClient::Stage::LoggingIn:
        return m_window->setProgress(QStringLiteral("正在登录…"));
    case SmtpClient::Stage::Sending:
        // Shows 0 percent until the client's first progress signal arrives.
        return showPercent(0);
    }
}

void MailController::showPercent(int percent) {
    if (m_window)
        m_window->setProgress(QStringLiteral("正在发送 %1%…").arg(percent));
}

} // namespace mail
