#pragma once
// The Send window: sender, password, recipients, subject, body and attachments. It only says
// what the user asked for; the controller checks and sends.

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace mail {

class SendWindow : public QDialog {
    Q_OBJECT
public:
    explicit SendWindow(QWidget *parent = nullptr);

    QGroupBox *accountGroup;
    QLineEdit *senderBox;
    QComboBox *providerBox;
    QLineEdit *passwordBox;
    QLineEdit *recipientBox;
    QLineEdit *ccBox;
    QLineEdit *subjectBox;
    QPushButton *sendButton;
    QPlainTextEdit *bodyBox;
    QPushButton *attachButton;
    QListWidget *attachmentList;

signals:
    void sendRequested();
    void attachRequested();
};

} // namespace mail
