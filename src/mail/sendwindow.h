#pragma once
// The Send window: sender, password, recipients, subject, body and attachments. It only says
// what the user asked for; the controller checks and sends.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace mail {

// What one click of "开始发送" asks for, read from the controls at the moment of the click.
struct SendRequest {
    QString account;        // 编辑框发件人: the account name, without the mail domain
    int provider = -1;      // current item of 组合框1, -1 when none is selected
    QString providerSuffix; // that item's text, empty when none is selected
    QString password;
    QString recipient;
    QString cc;
    QString subject;
    QString body;            // lines end in LF, as the box gives them
    QStringList attachments; // full paths, in the order added
};

class SendWindow : public QDialog {
    Q_OBJECT
public:
    enum class Field { Sender, Password, Recipient, Subject };

    explicit SendWindow(QWidget *parent = nullptr);

    // The controls as they stand now.
    SendRequest request() const;

    void setProviders(const QStringList &suffixes);
    void selectProvider(int item);
    void setAccount(const QString &account);
    void setPassword(const QString &password);
    void setRecipient(const QString &recipient);
    void setBody(const QString &body);
    void addAttachment(const QString &path);
    void focusField(Field field);

    // While a mail goes out the send buttons rest and the progress line with "取消" shows.
    void setBusy(bool busy);
    void setProgress(const QString &text);

signals:
    void sendRequested(const mail::SendRequest &request);
    void attachRequested();
    // "取消" was clicked, or the window is being closed, while a mail goes out.
    void cancelRequested();

protected:
    void reject() override;

private:
    QLineEdit *m_senderBox;
    QComboBox *m_providerBox;
    QLineEdit *m_passwordBox;
    QLineEdit *m_recipientBox;
    QLineEdit *m_ccBox;
    QLineEdit *m_subjectBox;
    QPushButton *m_sendButton;
    QPlainTextEdit *m_bodyBox;
    QPushButton *m_attachButton;
    QListWidget *m_attachmentList;
    QLabel *m_progressLabel;
    QPushButton *m_cancelButton;
    bool m_busy = false;
};

} // namespace mail
