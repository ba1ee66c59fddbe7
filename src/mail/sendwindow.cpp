#include "mail/sendwindow.h"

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

QLabel *label(QWidget *parent, const char *name, const char *caption, int left, int top, int width,
              int height) {
    return place(new QLabel(QString::fromUtf8(caption), parent), name, left, top, width, height);
}

} // namespace

SendWindow::SendWindow(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("发送设置："));

    accountGroup = place(new QGroupBox(this), "分组框1", 0, -2, 370, 139);
    label(accountGroup, "标签1", "发信人：", 8, 23, 44, 20);
    senderBox = place(new QLineEdit(accountGroup), "编辑框发件人", 64, 23, 226, 20);
    providerBox = place(new QComboBox(accountGroup), "组合框1", 290, 23, 77, 20);
    providerBox->setEditable(true);
    label(accountGroup, "标签5", "密码：", 22, 48, 30, 20);
    passwordBox = place(new QLineEdit(accountGroup), "编辑框密码", 64, 48, 226, 20);
    passwordBox->setEchoMode(QLineEdit::Password);
    // NOTE: the echo character comes from the style; Fusion's default is a bullet.
    passwordBox->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    label(accountGroup, "标签2", "收件人：", 8, 75, 44, 20);
    recipientBox = place(new QLineEdit(accountGroup), "编辑框收件人", 64, 75, 303, 20);
    label(accountGroup, "标签3", "抄送：", 22, 99, 30, 20);
    ccBox = place(new QLineEdit(accountGroup), "编辑框抄送人", 64, 99, 303, 20);

    label(this, "标签4", "主题：", 2, 142, 40, 20);
    subjectBox = place(new QLineEdit(this), "编辑框主题", 43, 142, 269, 20);
    sendButton =
        place(new QPushButton(QStringLiteral("开始发送"), this), "按钮发送", 312, 140, 58, 23);
    bodyBox = place(new QPlainTextEdit(this), "编辑框信件内容", 1, 165, 371, 191);
    attachButton =
        place(new QPushButton(QStringLiteral("添加附件"), this), "按钮添加附件", 0, 355, 56, 17);
    attachmentList = place(new QListWidget(this), "超级列表框1", 1, 375, 369, 59);

    // A button must not fire as the dialog's default when Enter is pressed in an edit box.
    sendButton->setAutoDefault(false);
    attachButton->setAutoDefault(false);

    // NOTE: the frame counts in the outer size only once the platform window exists. Only the
    // size is set, so the dialog still centres itself over its parent.
    create();
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(378 - frame.width(), 468 - frame.height());

    connect(sendButton, &QPushButton::clicked, this, &SendWindow::sendRequested);
    connect(attachButton, &QPushButton::clicked, this, &SendWindow::attachRequested);
}

} // namespace mail
