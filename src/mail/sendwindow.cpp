/*
 * Lays out the Send dialog at fixed pixel positions and turns clicks into signals. A click on the
 * send button gathers the controls into one SendRequest and emits it, while the setters let the
 * owner fill the same controls from outside. The owner also switches the busy state, which decides
 * which buttons can be used and whether closing the window first asks for a cancel. No mail is
 * checked or sent here.
 */
#include "mail/sendwindow.h"

#include "platform/outersize.h"
#include "platform/toolkit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace mail {

using platform::place;

namespace {

// The caption is decoded as UTF-8 because it comes in as a plain char literal. The label is
// returned so that the constructor can make an edit box its buddy.
QLabel *label(QWidget *parent, const char *name, const char *caption, int left, int top, int width,
              int height) {
    return place(new QLabel(QString::fromUtf8(caption), parent), name, left, top, width, height);
}

} // namespace

SendWindow::SendWindow(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("发送设置："));

    // Children of the group are placed relative to it, so their coordinates are not those of the
    // dialog.
    auto *accountGroup = place(new QGroupBox(this), "分组框1", 0, -2, 370, 139);
    QLabel *senderLabel = label(accountGroup, "标签1", "发信人：", 8, 23, 44, 20);
    m_senderBox = place(new QLineEdit(accountGroup), "编辑框发件人", 64, 23, 226, 20);
    m_providerBox = place(new QComboBox(accountGroup), "组合框1", 290, 23, 77, 20);
    m_providerBox->setEditable(true);
    QLabel *passwordLabel = label(accountGroup, "标签5", "密码：", 22, 48, 30, 20);
    m_passwordBox = place(new QLineEdit(accountGroup), "编辑框密码", 64, 48, 226, 20);
    m_passwordBox->setEchoMode(QLineEdit::Password);
    // NOTE: the echo character comes from the style; Fusion's default is a bullet.
    m_passwordBox->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    QLabel *recipientLabel = label(accountGroup, "标签2", "收件人：", 8, 75, 44, 20);
    m_recipientBox = place(new QLineEdit(accountGroup), "编辑框收件人", 64, 75, 303, 20);
    QLabel *ccLabel = label(accountGroup, "标签3", "抄送：", 22, 99, 30, 20);
    m_ccBox = place(new QLineEdit(accountGroup), "编辑框抄送人", 64, 99, 303, 20);

    QLabel *subjectLabel = label(this, "标签4", "主题：", 2, 142, 40, 20);
    m_subjectBox = place(new QLineEdit(this), "编辑框主题", 43, 142, 269, 20);
    m_sendButton =
        place(new QPushButton(QStringLiteral("开始发送"), this), "按钮发送", 312, 140, 58, 23);
    m_bodyBox = place(new QPlainTextEdit(this), "编辑框信件内容", 1, 165, 371, 191);
    m_attachButton =
        place(new QPushButton(QStringLiteral("添加附件"), this), "按钮添加附件", 0, 355, 56, 17);
    // Positions are absolute, so a moved control can cover its neighbour. In the row above, the
    // button ends at 56, the progress text runs from 62 to 308 and the cancel button starts at
    // 312.
    m_attachmentList = place(new QListWidget(this), "超级列表框1", 1, 375, 369, 59);

    // The progress line shares the row of "添加附件", which is otherwise empty.
    m_progressLabel = place(new QLabel(this), "标签进度", 62, 355, 246, 17);
    m_cancelButton =
        place(new QPushButton(QStringLiteral("取消"), this), "按钮取消", 312, 355, 58, 17);
    // Screen readers name each box by the label beside it, or by its role where it has none.
    senderLabel->setBuddy(m_senderBox);
    passwordLabel->setBuddy(m_passwordBox);
    recipientLabel->setBuddy(m_recipientBox);
    ccLabel->setBuddy(m_ccBox);
    subjectLabel->setBuddy(m_subjectBox);
    m_providerBox->setAccessibleName(QStringLiteral("邮箱服务"));
    m_bodyBox->setAccessibleName(QStringLiteral("信件内容"));
    m_attachmentList->setAccessibleName(QStringLiteral("附件列表"));
    // The dialog starts idle, matching m_busy, which is false until setBusy(true).
    m_progressLabel->hide();
    m_cancelButton->hide();

    // A button must not fire as the dialog's default when Enter is pressed in an edit box.
    for (QPushButton *button : {m_sendButton, m_attachButton, m_cancelButton})
        button->setAutoDefault(false);

    // NOTE: the frame counts in the outer size only once the platform window exists. Only the
    // size is set, so the dialog still centres itself over its parent.
    create();
    const QSize frame = frameGeometry().size() - geometry().size();
    // 378 by 468 is the outer size, while resize() takes the inner one. With a frame adding 16 by
    // 39 pixels, the inner size becomes 362 by 429.
    resize(378 - frame.width(), 468 - frame.height());
    platform::keep_outer_size(this);

    // The request is read inside the lambda, at the click, so it holds the texts of that moment
    // and later edits do not reach it.
    connect(m_sendButton, &QPushButton::clicked, this, [this] { emit sendRequested(request()); });
    connect(m_attachButton, &QPushButton::clicked, this, &SendWindow::attachRequested);
    connect(m_cancelButton, &QPushButton::clicked, this, &SendWindow::cancelRequested);
}

SendRequest SendWindow::request() const {
    SendRequest r;
    r.account = m_senderBox->text();
    r.provider = m_providerBox->currentIndex();
    // With no current item the index is -1 and the suffix stays empty. Otherwise the suffix is the
    // list item's text, not what was typed into the editable box, so it belongs to the index.
    if (r.provider >= 0)
        r.providerSuffix = m_providerBox->itemText(r.provider);
    r.password = m_passwordBox->text();
    r.recipient = m_recipientBox->text();
    r.cc = m_ccBox->text();
    r.subject = m_subjectBox->text();
    r.body = m_bodyBox->toPlainText();
    for (int i = 0; i < m_attachmentList->count(); ++i)
        r.attachments.append(m_attachmentList->item(i)->text());
    return r;
}

// Clearing drops the old selection, so selectProvider() has to come after this call.
void SendWindow::setProviders(const QStringList &suffixes) {
    m_providerBox->clear();
    m_providerBox->addItems(suffixes);
}

void SendWindow::selectProvider(int item) {
    m_providerBox->setCurrentIndex(item);
}

void SendWindow::setAccount(const QString &account) {
    m_senderBox->setText(account);
}

void SendWindow::setPassword(const QString &password) {
    m_passwordBox->setText(password);
}

void SendWindow::setRecipient(const QString &recipient) {
    m_recipientBox->setText(recipient);
}

void SendWindow::setBody(const QString &body) {
    m_bodyBox->setPlainText(body);
}

void SendWindow::addAttachment(const QString &path) {
    m_attachmentList->addItem(path);
}

// Moves the focus to the box that belongs to the field, so that the user can correct it there.
void SendWindow::focusField(Field field) {
    switch (field) {
    case Field::Sender:
        return platform::set_focus(m_senderBox);
    case Field::Password:
        return platform::set_focus(m_passwordBox);
    case Field::Recipient:
        return platform::set_focus(m_recipientBox);
    case Field::Subject:
        return platform::set_focus(m_subjectBox);
    }
}

// Disabling both buttons keeps a second mail or a late attachment from being requested while one
// is under way. The last progress text is cleared at the end, so the next mail does not begin by
// showing it.
void SendWindow::setBusy(bool busy) {
    m_busy = busy;
    m_sendButton->setEnabled(!busy);
    m_attachButton->setEnabled(!busy);
    m_progressLabel->setVisible(busy);
    m_cancelButton->setVisible(busy);
    if (!busy)
        m_progressLabel->clear();
}

void SendWindow::setProgress(const QString &text) {
    m_progressLabel->setText(text);
}

// QDialog leads both Esc and the window's close button here, so one check covers them. The signal
// goes out before the dialog is hidden.
void SendWindow::reject() {
    // Closing the window ends the mail under way first.
    if (m_busy)
        emit cancelRequested();
    QDialog::reject();
}

} // namespace mail
