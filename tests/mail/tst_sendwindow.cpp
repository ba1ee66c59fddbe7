// The Send window through the dialog seam: its controls, the remembered fields, the checks of
// "开始发送" and sending through a loopback server.

#include "editor/editorcontrol.h"
#include "mail/mailcontroller.h"
#include "mail/sendwindow.h"
#include "mail/smtpclient.h"
#include "mailfixture.h"
#include "platform/statusbar.h"
#include "scripteddialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using mail::SendWindow;

namespace {

const QByteArray kCode = "# 统计\r\nprint \"你好\\n\";\r\n";

QString message(const DialogCall &call) {
    return call.text;
}

} // namespace

class TestSendWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placesControls_data();
    void placesControls();
    void firstOpening();
    void reopeningGivesBackTypedFields();
    void refusesIncompleteEntries_data();
    void refusesIncompleteEntries();
    void sendsAndCloses();
    void secondClickCarriesEachFileOnce();
    void noProviderSelected();

private:
    // Opens the Send window modally and runs the steps while it is open; closes it afterwards
    // unless a send closed it.
    void whileOpen(const std::function<void(SendWindow *)> &steps);
    void fillIn(SendWindow *w, const QString &recipient = "to@loopback.test");
    QString writeFile(const QString &name, const QByteArray &content);

    QTemporaryDir m_dir;
    QWidget *m_mainWindow = nullptr;
    editor::EditorControl *m_editor = nullptr;
    platform::StatusBar *m_status = nullptr;
    mail::MailController *m_controller = nullptr;
    mail::SmtpClient *m_client = nullptr;
    ScriptServer *m_server = nullptr;
    QString m_out;
    int m_run = 0;
};

void TestSendWindow::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void TestSendWindow::init() {
    m_out = m_dir.filePath(QStringLiteral("events-%1.jsonl").arg(++m_run));
    m_server = new ScriptServer;
    QVERIFY(m_server->start("smtp_server.py", {m_out}));

    m_mainWindow = new QWidget;
    m_mainWindow->resize(840, 640);
    m_editor = new editor::EditorControl(m_mainWindow);
    m_editor->setDocumentBytes(kCode);
    m_status = new platform::StatusBar(m_mainWindow);
    m_client = new mail::SmtpClient;
    m_controller = new mail::MailController(m_editor, m_status, m_mainWindow);
    m_controller->setClient(m_client);
    const QString loopback = "127.0.0.1";
    m_controller->setProviders({{"@one.test", loopback, m_server->port},
                                {"@loopback.test", loopback, m_server->port},
                                {"@three.test", loopback, m_server->port}});
}

void TestSendWindow::cleanup() {
    delete m_mainWindow; // owns the controller
    delete m_client;
    delete m_server;
}

void TestSendWindow::whileOpen(const std::function<void(SendWindow *)> &steps) {
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
        ran = true;
        SendWindow *w = m_controller->sendWindow();
        QVERIFY(w);
        steps(w);
        if (m_controller->sendWindow() && m_controller->sendWindow()->isVisible())
            m_controller->sendWindow()->close();
    });
    m_controller->open_send_window();
    QVERIFY(ran);
    QVERIFY(!m_controller->sendWindow());
}

void TestSendWindow::fillIn(SendWindow *w, const QString &recipient) {
    w->senderBox->setText("tester");
    w->providerBox->setCurrentIndex(1);
    w->passwordBox->setText("s3cret pass");
    w->recipientBox->setText(recipient);
    w->subjectBox->setText(QString::fromUtf8("代码"));
}

QString TestSendWindow::writeFile(const QString &name, const QByteArray &content) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

void TestSendWindow::placesControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parent");

    const QString group = "分组框1";
    QTest::newRow("分组框1") << "分组框1" << QRect(0, -2, 370, 139) << ""
                             << "";
    QTest::newRow("标签1") << "标签1" << QRect(8, 23, 44, 20) << "发信人：" << group;
    QTest::newRow("编辑框发件人") << "编辑框发件人" << QRect(64, 23, 226, 20) << "" << group;
    QTest::newRow("组合框1") << "组合框1" << QRect(290, 23, 77, 20) << "" << group;
    QTest::newRow("标签5") << "标签5" << QRect(22, 48, 30, 20) << "密码：" << group;
    QTest::newRow("编辑框密码") << "编辑框密码" << QRect(64, 48, 226, 20) << "" << group;
    QTest::newRow("标签2") << "标签2" << QRect(8, 75, 44, 20) << "收件人：" << group;
    QTest::newRow("编辑框收件人") << "编辑框收件人" << QRect(64, 75, 303, 20) << "" << group;
    QTest::newRow("标签3") << "标签3" << QRect(22, 99, 30, 20) << "抄送：" << group;
    QTest::newRow("编辑框抄送人") << "编辑框抄送人" << QRect(64, 99, 303, 20) << "" << group;
    QTest::newRow("标签4") << "标签4" << QRect(2, 142, 40, 20) << "主题："
                           << "";
    QTest::newRow("编辑框主题") << "编辑框主题" << QRect(43, 142, 269, 20) << ""
                                << "";
    QTest::newRow("按钮发送") << "按钮发送" << QRect(312, 140, 58, 23) << "开始发送"
                              << "";
    QTest::newRow("编辑框信件内容") << "编辑框信件内容" << QRect(1, 165, 371, 191) << ""
                                    << "";
    QTest::newRow("按钮添加附件") << "按钮添加附件" << QRect(0, 355, 56, 17) << "添加附件"
                                  << "";
    QTest::newRow("超级列表框1") << "超级列表框1" << QRect(1, 375, 369, 59) << ""
                                 << "";
}

void TestSendWindow::placesControls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, parent);

    whileOpen([&](SendWindow *w) {
        QCOMPARE(w->windowTitle(), QString::fromUtf8("发送设置："));
        QCOMPARE(w->frameGeometry().size(), QSize(378, 468));
        QVERIFY(w->isModal());
        auto *control = w->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), text);
        if (auto *button = qobject_cast<QPushButton *>(control))
            QCOMPARE(button->text(), text);
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            QVERIFY(combo->isEditable());
            QCOMPARE(combo->count(), 3);
            QCOMPARE(combo->itemText(1), "@loopback.test");
        }
        if (control == w->passwordBox) {
            QCOMPARE(w->passwordBox->echoMode(), QLineEdit::Password);
            QCOMPARE(control->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                 control),
                     int('*'));
        }
    });
}

void TestSendWindow::firstOpening() {
    whileOpen([&](SendWindow *w) {
        QCOMPARE(m_status->partText(0), QString::fromUtf8("状态：发送邮件"));
        QCOMPARE(w->focusWidget(), w->senderBox);
        QCOMPARE(w->providerBox->currentIndex(), 0);
        QCOMPARE(w->bodyBox->toPlainText().toUtf8(), QByteArray(kCode).replace("\r\n", "\n"));
        for (QLineEdit *box :
             {w->senderBox, w->passwordBox, w->recipientBox, w->ccBox, w->subjectBox})
            QVERIFY(box->text().isEmpty());
        QCOMPARE(w->attachmentList->count(), 0);
    });
}

void TestSendWindow::reopeningGivesBackTypedFields() {
    DialogGuard dialogs;
    dialogs->fileAnswers = {writeFile("a.txt", "a")};
    dialogs->messageAnswers = {platform::Button::Ok};
    whileOpen([&](SendWindow *w) {
        w->senderBox->setText("tester");
        w->providerBox->setCurrentIndex(2);
        w->passwordBox->setText("pw");
        w->recipientBox->setText("to@loopback.test");
        w->ccBox->setText("cc@loopback.test");
        w->subjectBox->clear(); // stops at the subject check: nothing is sent
        w->bodyBox->setPlainText("changed");
        w->attachButton->click();
        QCOMPARE(w->attachmentList->count(), 1);
        w->sendButton->click();
    });
    m_editor->setDocumentBytes("print 2;\r\n");
    whileOpen([&](SendWindow *w) {
        QCOMPARE(w->senderBox->text(), "tester");
        QCOMPARE(w->providerBox->currentIndex(), 0);
        QCOMPARE(w->passwordBox->text(), "pw");
        QCOMPARE(w->recipientBox->text(), "to@loopback.test");
        QVERIFY(w->ccBox->text().isEmpty());
        QVERIFY(w->subjectBox->text().isEmpty());
        QCOMPARE(w->bodyBox->toPlainText(), "print 2;\n");
        QCOMPARE(w->attachmentList->count(), 0);
    });
}

void TestSendWindow::refusesIncompleteEntries_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("errorIcon");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no provider, no at sign")
        << "tester" << -1 << "pw"
        << "to@x.test"
        << "s"
        << "请正确填写发信人邮箱地址！" << true << "编辑框发件人";
    QTest::newRow("no provider, empty sender")
        << "" << -1 << "pw"
        << "to@x.test"
        << "s"
        << "请正确填写发信人邮箱地址！" << true << "编辑框发件人";
    QTest::newRow("empty password") << "tester" << 0 << ""
                                    << "to@x.test"
                                    << "s"
                                    << "请正确填写发信人邮箱密码！" << true << "编辑框密码";
    QTest::newRow("recipient without at sign")
        << "tester" << 0 << "pw"
        << "someone"
        << "s"
        << "请正确填写收信人邮箱地址！" << true << "编辑框收件人";
    QTest::newRow("empty recipient") << "" << 1 << "pw"
                                     << ""
                                     << ""
                                     << "请正确填写收信人邮箱地址！" << true << "编辑框收件人";
    QTest::newRow("empty subject") << "tester" << 0 << "pw"
                                   << "to@x.test"
                                   << ""
                                   << "确认不填写邮件主题吗？" << false << "编辑框主题";
}

void TestSendWindow::refusesIncompleteEntries() {
    QFETCH(QString, sender);
    QFETCH(int, provider);
    QFETCH(QString, password);
    QFETCH(QString, recipient);
    QFETCH(QString, subject);
    QFETCH(QString, message);
    QFETCH(bool, errorIcon);
    QFETCH(QString, focus);

    DialogGuard dialogs;
    dialogs->messageAnswers = {platform::Button::Ok};
    whileOpen([&](SendWindow *w) {
        w->senderBox->setText(sender);
        w->providerBox->setCurrentIndex(provider);
        w->passwordBox->setText(password);
        w->recipientBox->setText(recipient);
        w->subjectBox->setText(subject);
        w->sendButton->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->focusWidget()->objectName(), focus);
    });
    QCOMPARE(dialogs->calls.size(), 1); // a delivery would have shown its own box
    const DialogCall &call = dialogs->calls.first();
    QCOMPARE(call.kind, DialogCall::Message);
    QCOMPARE(call.text, message);
    QCOMPARE(call.buttons, platform::Buttons::Ok);
    QCOMPARE(call.icon, errorIcon ? platform::Icon::Error : platform::Icon::None);
    QVERIFY(recordedEvents(m_out, "message").isEmpty());
}

void TestSendWindow::sendsAndCloses() {
    DialogGuard dialogs;
    const QByteArray binary("\x00\x01\x02\xfe\xff", 5);
    dialogs->fileAnswers = {writeFile("one.bin", binary), std::nullopt,
                            writeFile("two.txt", "two")};
    dialogs->messageAnswers = {platform::Button::Ok};
    bool closed = false;
    whileOpen([&](SendWindow *w) {
        fillIn(w, "to@loopback.test; Other <other@loopback.test>");
        w->ccBox->setText("cc@loopback.test");
        for (int i = 0; i < 3; ++i) // the second dialog is cancelled
            w->attachButton->click();
        QCOMPARE(w->attachmentList->count(), 2);
        QCOMPARE(w->attachmentList->item(0)->text(), m_dir.filePath("one.bin"));
        w->sendButton->click();
        closed = !w->isVisible();
    });
    QVERIFY(closed);

    QCOMPARE(dialogs->calls.size(), 4);
    QCOMPARE(dialogs->calls.at(0).file.initialDirectory, platform::program_directory());
    QCOMPARE(dialogs->calls.at(0).file.kind, platform::FileDialogKind::Open);
    QVERIFY(dialogs->calls.at(0).file.filter.isEmpty());
    QCOMPARE(dialogs->calls.at(3).text, QString::fromUtf8("发送成功！"));
    QCOMPARE(dialogs->calls.at(3).icon, platform::Icon::None);

    const QList<QJsonObject> logins = recordedEvents(m_out, "auth");
    QCOMPARE(logins.size(), 1);
    QVERIFY(logins.first()["ok"].toBool()); // the account name alone logs in
    const QList<QJsonObject> messages = recordedEvents(m_out, "message");
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first();
    QCOMPARE(m["mail_from"].toString(), "tester@loopback.test");
    QCOMPARE(m["reply_to"].toString(), "tester@loopback.test");
    QCOMPARE(m["rcpt_tos"].toVariant().toStringList(),
             (QStringList{"to@loopback.test", "other@loopback.test", "cc@loopback.test"}));
    QCOMPARE(m["subject"].toString(), QString::fromUtf8("代码"));
    const QJsonArray parts = m["parts"].toArray();
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0).toObject()["text"].toString().toUtf8(), kCode);
    QCOMPARE(parts.at(0).toObject()["charset"].toString(), "gb2312");
    QCOMPARE(QByteArray::fromBase64(parts.at(1).toObject()["data"].toString().toLatin1()), binary);
    QCOMPARE(parts.at(2).toObject()["filename"].toString(), "two.txt");
}

void TestSendWindow::secondClickCarriesEachFileOnce() {
    DialogGuard dialogs;
    dialogs->fileAnswers = {writeFile("a.txt", "a"), writeFile("b.txt", "b")};
    dialogs->messageAnswers = {platform::Button::Ok, platform::Button::Ok};
    QStringList shown;
    dialogs->onCall = [&](const DialogCall &call) {
        if (call.kind == DialogCall::Message)
            shown << message(call);
    };
    bool closed = false;
    whileOpen([&](SendWindow *w) {
        fillIn(w, "Broken <to@loopback.test");
        w->attachButton->click();
        w->attachButton->click();
        w->sendButton->click();
        QVERIFY(w->isVisible());
        w->recipientBox->setText("to@loopback.test");
        w->sendButton->click();
        closed = !w->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(shown, (QStringList{"目的邮件地址格式错误!", "发送成功！"}));
    QCOMPARE(dialogs->calls.at(2).icon, platform::Icon::None);

    const QList<QJsonObject> messages = recordedEvents(m_out, "message");
    QCOMPARE(messages.size(), 1);
    const QJsonArray parts = messages.first()["parts"].toArray();
    QStringList names;
    for (const QJsonValue &part : parts)
        names << part.toObject()["filename"].toString();
    QCOMPARE(names, (QStringList{"", "a.txt", "b.txt"}));
}

void TestSendWindow::noProviderSelected() {
    DialogGuard dialogs;
    dialogs->messageAnswers = {platform::Button::Ok};
    whileOpen([&](SendWindow *w) {
        fillIn(w);
        w->providerBox->setCurrentIndex(-1);
        w->senderBox->setText("tester@loopback.test");
        w->sendButton->click();
        QVERIFY(w->isVisible());
    });
    QCOMPARE(dialogs->calls.size(), 1);
    QCOMPARE(dialogs->calls.first().text, QString::fromUtf8("未连接到SMTP服务器!"));
    QCOMPARE(dialogs->calls.first().icon, platform::Icon::None);
    QVERIFY(recordedEvents(m_out, "auth").isEmpty());
}

QTEST_MAIN(TestSendWindow)
#include "tst_sendwindow.moc"
