// The Send window through the dialog seam: its controls, the remembered fields, the checks of
// "开始发送" and sending through a loopback server.

#include "editor/dialogfolder.h"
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

// Drives the mail window as a user would and compares what it shows with what a local server
// recorded. The server and its event file last for the whole program, while init makes a new
// editor, controller and client for each test run. The window is modal, so whileOpen queues the
// test's steps before opening it, and they run inside its event loop. Answers for file and message
// boxes are queued beforehand and the calls checked later. The code below is what the editor
// holds: Chinese text and CR LF line ends make changes of charset or line breaks visible.
const QByteArray kCode = "# 统计\r\nprint \"你好\\n\";\r\n";

QString message(const DialogCall &call) {
    return call.text;
}

mail::MailProvider loopbackProvider(const QString &suffix, quint16 port) {
    mail::MailProvider provider;
    provider.suffix = suffix;
    provider.host = QStringLiteral("127.0.0.1");
    provider.port = port;
    return provider;
}

// The window's controls, found by their names as a user's tools would.
struct Controls {
    // Building this already checks that the controls exist with the expected types, since find
    // ends the program when one is missing.
    explicit Controls(SendWindow *w)
        : sender(find<QLineEdit>(w, "编辑框发件人")), provider(find<QComboBox>(w, "组合框1")),
          password(find<QLineEdit>(w, "编辑框密码")), recipient(find<QLineEdit>(w, "编辑框收件人")),
          cc(find<QLineEdit>(w, "编辑框抄送人")), subject(find<QLineEdit>(w, "编辑框主题")),
          sendButton(find<QPushButton>(w, "按钮发送")),
          body(find<QPlainTextEdit>(w, "编辑框信件内容")),
          attachButton(find<QPushButton>(w, "按钮添加附件")),
          attachments(find<QListWidget>(w, "超级列表框1")), progress(find<QLabel>(w, "标签进度")),
          cancelButton(find<QPushButton>(w, "按钮取消")) {}

    // The search matches object name and type at any depth, so controls inside the group box are
    // found too. Stopping here names the missing control instead of crashing later on a null
    // pointer.
    template <class T> static T *find(SendWindow *w, const char *name) {
        T *control = w->findChild<T *>(QString::fromUtf8(name));
        if (!control)
            qFatal("no control %s", name);
        return control;
    }

    // The window owns the controls. These pointers are valid only while it exists, so a Controls
    // object belongs inside the steps given to whileOpen.
    QLineEdit *sender;
    QComboBox *provider;
    QLineEdit *password;
    QLineEdit *recipient;
    QLineEdit *cc;
    QLineEdit *subject;
    QPushButton *sendButton;
    QPlainTextEdit *body;
    QPushButton *attachButton;
    QListWidget *attachments;
    QLabel *progress;
    QPushButton *cancelButton;
};

} // namespace

// Qt Test calls initTestCase and cleanupTestCase once, but init and cleanup around each test and
// each row of its data. What must survive from one test to the next is therefore kept in the
// server, the temporary folder, the event file and the run counter.
class TestSendWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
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
    void showsProgressAndCancels();

private:
    // Opens the Send window modally and runs the steps while it is open; closes it afterwards
    // unless a send closed it.
    void whileOpen(const std::function<void(SendWindow *)> &steps);
    void fillIn(SendWindow *w, const QString &recipient = "to@loopback.test");
    QString writeFile(const QString &name, const QByteArray &content);

    // Holds the event file, the files to attach and the command logs; the folder is removed
    // together with the test object.
    QTemporaryDir m_dir;
    QWidget *m_mainWindow = nullptr;
    editor::EditorControl *m_editor = nullptr;
    platform::StatusBar *m_status = nullptr;
    mail::MailController *m_controller = nullptr;
    // Belongs to the test, not to the main window, and is deleted separately in cleanup.
    mail::SmtpClient *m_client = nullptr;
    ScriptServer *m_server = nullptr; // aiosmtpd, for the whole program
    QString m_out;
    qint64 m_from = 0; // where the running test's events begin
    // Goes into the name of a command log, so that a run does not read the lines of another.
    int m_run = 0;
};

// When one of these checks fails, Qt Test runs none of the tests, so the others may rely on a
// server that listens.
void TestSendWindow::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_out = m_dir.filePath(QStringLiteral("events.jsonl"));
    m_server = new ScriptServer;
    QVERIFY(m_server->start("smtp_server.py", {m_out}));
}

void TestSendWindow::cleanupTestCase() {
    // The destructor kills the Python process if it still runs and waits for its end.
    delete m_server;
}

void TestSendWindow::init() {
    ++m_run;
    // The event file keeps growing through the whole program. Its size at this point lets a test
    // skip what earlier ones recorded.
    m_from = fileEnd(m_out);

    m_mainWindow = new QWidget;
    m_mainWindow->resize(840, 640);
    m_editor = new editor::EditorControl(m_mainWindow);
    m_editor->setDocumentBytes(kCode);
    m_status = new platform::StatusBar(m_mainWindow);
    m_client = new mail::SmtpClient;
    m_controller = new mail::MailController(m_editor, m_status, m_mainWindow);
    m_controller->setClient(m_client);
    // The three entries lead to the same server and differ in their suffix. The tests send with
    // the middle one, so a window that ignored the selection and took the first would show in the
    // sender address.
    m_controller->setProviders({loopbackProvider("@one.test", m_server->port),
                                loopbackProvider("@loopback.test", m_server->port),
                                loopbackProvider("@three.test", m_server->port)});
}

void TestSendWindow::cleanup() {
    // The controller goes first, while the client it was given still exists; the reverse order
    // would leave it with a dangling pointer.
    delete m_mainWindow; // owns the controller
    delete m_client;
}

// Opening the window does not return until it is closed, so the steps have to be queued first. The
// references captured by the lambda stay valid because it runs during that call.
void TestSendWindow::whileOpen(const std::function<void(SendWindow *)> &steps) {
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
        ran = true;
        SendWindow *w = m_controller->sendWindow();
        QVERIFY(w);
        // A failed check inside the steps returns from the steps alone. Control comes back here
        // and the window is still closed, so the modal call can end.
        steps(w);
        // The window is asked for again because a successful send may have closed it during the
        // steps.
        if (m_controller->sendWindow() && m_controller->sendWindow()->isVisible())
            m_controller->sendWindow()->close();
    });
    m_controller->open_send_window();
    // Without this, a window that never ran the steps would let a test pass with nothing checked.
    QVERIFY(ran);
    // The controller must let go of the closed window, so that the next opening starts with a new
    // one.
    QVERIFY(!m_controller->sendWindow());
}

// Gives entries that pass the window's checks. The sender is an account name without a domain,
// which the selected provider completes; the copy field stays empty.
void TestSendWindow::fillIn(SendWindow *w, const QString &recipient) {
    const Controls c(w);
    c.sender->setText("tester");
    c.provider->setCurrentIndex(1);
    c.password->setText("s3cret pass");
    c.recipient->setText(recipient);
    c.subject->setText(QString::fromUtf8("代码"));
}

// Returns the full path, or an empty string when the file could not be written completely. A name
// used before is overwritten.
QString TestSendWindow::writeFile(const QString &name, const QByteArray &content) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// Positions are relative to the parent, so those in the group box count from its corner. An empty
// parent stands for the window itself, and the text is compared only for labels and buttons.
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
    // Shown only while a mail goes out, on the row of "添加附件".
    QTest::newRow("标签进度") << "标签进度" << QRect(62, 355, 246, 17) << ""
                              << "";
    QTest::newRow("按钮取消") << "按钮取消" << QRect(312, 355, 58, 17) << "取消"
                              << "";
}

void TestSendWindow::placesControls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, parent);

    // A new window opens for each row, so the checks on title, size and modality are repeated with
    // each control.
    whileOpen([&](SendWindow *w) {
        const Controls c(w);
        QCOMPARE(w->windowTitle(), QString::fromUtf8("发送设置："));
        QCOMPARE(w->frameGeometry().size(), QSize(378, 468));
        QVERIFY(w->isModal());
        auto *control = w->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        // The cast gives null for a control of another type, so each block below runs only for the
        // type it names.
        if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), text);
        if (auto *button = qobject_cast<QPushButton *>(control))
            QCOMPARE(button->text(), text);
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            QVERIFY(combo->isEditable());
            QCOMPARE(combo->count(), 3);
            QCOMPARE(combo->itemText(1), "@loopback.test");
        }
        if (control == c.password) {
            QCOMPARE(c.password->echoMode(), QLineEdit::Password);
            // The masking character comes from the style, not from the line edit, so the style is
            // asked with this control as its widget.
            QCOMPARE(control->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                 control),
                     int('*'));
        }
    });
}

void TestSendWindow::firstOpening() {
    whileOpen([&](SendWindow *w) {
        const Controls c(w);
        QCOMPARE(m_status->partText(0), QString::fromUtf8("状态：发送邮件"));
        QCOMPARE(w->focusWidget(), c.sender);
        QCOMPARE(c.provider->currentIndex(), 0);
        // The text box hands back plain LF line ends, so the CR LF of the source is reduced first.
        // The copy is needed because replace works in place.
        QCOMPARE(c.body->toPlainText().toUtf8(), QByteArray(kCode).replace("\r\n", "\n"));
        for (QLineEdit *box : {c.sender, c.password, c.recipient, c.cc, c.subject})
            QVERIFY(box->text().isEmpty());
        QCOMPARE(c.attachments->count(), 0);
    });
}

// Sender, password and recipient come back. The provider returns to the first entry, copy, subject
// and attachments are empty again, and the body is read anew from the editor.
void TestSendWindow::reopeningGivesBackTypedFields() {
    DialogGuard dialogs;
    dialogs->fileAnswers = {writeFile("a.txt", "a")};
    // Answers the question about the empty subject, which the click on the send button brings up.
    dialogs->messageAnswers = {platform::Button::Ok};
    whileOpen([&](SendWindow *w) {
        const Controls c(w);
        c.sender->setText("tester");
        c.provider->setCurrentIndex(2);
        c.password->setText("pw");
        c.recipient->setText("to@loopback.test");
        c.cc->setText("cc@loopback.test");
        c.subject->clear(); // stops at the subject check: nothing is sent
        c.body->setPlainText("changed");
        c.attachButton->click();
        QCOMPARE(c.attachments->count(), 1);
        c.sendButton->click();
    });
    // A different document shows that the second window takes its body from the editor at that
    // moment, not from the text typed into the first.
    m_editor->setDocumentBytes("print 2;\r\n");
    whileOpen([&](SendWindow *w) {
        const Controls c(w);
        QCOMPARE(c.sender->text(), "tester");
        QCOMPARE(c.provider->currentIndex(), 0);
        QCOMPARE(c.password->text(), "pw");
        QCOMPARE(c.recipient->text(), "to@loopback.test");
        QVERIFY(c.cc->text().isEmpty());
        QVERIFY(c.subject->text().isEmpty());
        QCOMPARE(c.body->toPlainText(), "print 2;\n");
        QCOMPARE(c.attachments->count(), 0);
    });
}

// The rows also fix the order of the checks: sender, password, recipient, subject. A row with
// several faults expects the message for the first one and the focus on its field.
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
    // With no provider selected, nothing can complete the sender, so it has to be a full address;
    // an empty one is refused in the same way.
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
    // The empty sender passes here because a provider is selected. Recipient and subject are both
    // empty, and the recipient is reported first.
    QTest::newRow("empty recipient") << "" << 1 << "pw"
                                     << ""
                                     << ""
                                     << "请正确填写收信人邮箱地址！" << true << "编辑框收件人";
    // The text is worded as a question, but the box offers just Ok, carries no error icon and
    // leaves the mail unsent.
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
        const Controls c(w);
        c.sender->setText(sender);
        c.provider->setCurrentIndex(provider);
        c.password->setText(password);
        c.recipient->setText(recipient);
        c.subject->setText(subject);
        // The click returns after the box was shown and answered, so the focus can be compared at
        // once without waiting.
        c.sendButton->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->focusWidget()->objectName(), focus);
    });
    QCOMPARE(dialogs->calls.size(), 1); // a delivery would have shown its own box
    const DialogCall &call = dialogs->calls.first();
    QCOMPARE(call.kind, DialogCall::Message);
    QCOMPARE(call.text, message);
    QCOMPARE(call.buttons, platform::Buttons::Ok);
    QCOMPARE(call.icon, errorIcon ? platform::Icon::Error : platform::Icon::None);
    // Looks only at events recorded since this run began, so mails delivered by other tests do not
    // count.
    QVERIFY(recordedEvents(m_out, "message", m_from).isEmpty());
}

void TestSendWindow::sendsAndCloses() {
    DialogGuard dialogs;
    // The size is given because the first byte is zero. The last two bytes cannot occur in UTF-8,
    // so treating the file as text would damage them.
    const QByteArray binary("\x00\x01\x02\xfe\xff", 5);
    // One answer for each of the three clicks; the one without a value stands for the cancelled
    // dialog, which must add no entry to the list.
    dialogs->fileAnswers = {writeFile("one.bin", binary), std::nullopt,
                            writeFile("two.txt", "two")};
    dialogs->messageAnswers = {platform::Button::Ok};
    bool closed = false;
    whileOpen([&](SendWindow *w) {
        const Controls c(w);
        fillIn(w, "to@loopback.test; Other <other@loopback.test>");
        c.cc->setText("cc@loopback.test");
        for (int i = 0; i < 3; ++i) // the second dialog is cancelled
            c.attachButton->click();
        QCOMPARE(c.attachments->count(), 2);
        QCOMPARE(c.attachments->item(0)->text(), m_dir.filePath("one.bin"));
        c.sendButton->click();
        // Sending goes on in the event loop, so this keeps processing events until the window
        // closes or the time runs out.
        QTRY_VERIFY(!w->isVisible());
        // Reached only when the checks above passed. A failed one leaves the flag false, and the
        // test then stops before it reads records that may not exist.
        closed = true;
    });
    QVERIFY(closed);

    // Three file dialogs and the box that reports success, which is why that box has index 3
    // below.
    QCOMPARE(dialogs->calls.size(), 4);
    // Where the user works, never the program's own folder.
    QCOMPARE(dialogs->calls.at(0).file.initialDirectory, editor::dialog_start_folder(QString()));
    QVERIFY(dialogs->calls.at(0).file.initialDirectory != platform::program_directory());
    QCOMPARE(dialogs->calls.at(0).file.kind, platform::FileDialogKind::Open);
    QVERIFY(dialogs->calls.at(0).file.filter.isEmpty());
    QCOMPARE(dialogs->calls.at(3).text, QString::fromUtf8("发送成功！"));
    QCOMPARE(dialogs->calls.at(3).icon, platform::Icon::None);

    const QList<QJsonObject> logins = recordedEvents(m_out, "auth", m_from);
    QCOMPARE(logins.size(), 1);
    QVERIFY(logins.first()["ok"].toBool()); // the account name alone logs in
    const QList<QJsonObject> messages = recordedEvents(m_out, "message", m_from);
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first();
    QCOMPARE(m["mail_from"].toString(), "tester@loopback.test");
    QCOMPARE(m["reply_to"].toString(), "tester@loopback.test");
    // The server gets bare addresses without the name, first those of the recipient field and then
    // the copy, in the order typed.
    QCOMPARE(m["rcpt_tos"].toVariant().toStringList(),
             (QStringList{"to@loopback.test", "other@loopback.test", "cc@loopback.test"}));
    QCOMPARE(m["subject"].toString(), QString::fromUtf8("代码"));
    const QJsonArray parts = m["parts"].toArray();
    QCOMPARE(parts.size(), 3);
    // The text box works with LF alone, so equality with the original bytes means that the CR LF
    // line ends were put back for sending.
    QCOMPARE(parts.at(0).toObject()["text"].toString().toUtf8(), kCode);
    QCOMPARE(parts.at(0).toObject()["charset"].toString(), "gb2312");
    // The server script writes attachment data as Base64, since JSON cannot hold arbitrary bytes.
    QCOMPARE(QByteArray::fromBase64(parts.at(1).toObject()["data"].toString().toLatin1()), binary);
    QCOMPARE(parts.at(2).toObject()["filename"].toString(), "two.txt");
}

// The first click fails on the unclosed bracket and the second succeeds in the same window. Files
// gathered for the failed attempt must not be added again to the later mail.
void TestSendWindow::secondClickCarriesEachFileOnce() {
    DialogGuard dialogs;
    dialogs->fileAnswers = {writeFile("a.txt", "a"), writeFile("b.txt", "b")};
    dialogs->messageAnswers = {platform::Button::Ok, platform::Button::Ok};
    QStringList shown;
    // Collects the message texts as the boxes appear, leaving out the two file dialogs, so the
    // steps can wait for the first report.
    dialogs->onCall = [&](const DialogCall &call) {
        if (call.kind == DialogCall::Message)
            shown << message(call);
    };
    bool closed = false;
    whileOpen([&](SendWindow *w) {
        const Controls c(w);
        fillIn(w, "Broken <to@loopback.test");
        c.attachButton->click();
        c.attachButton->click();
        c.sendButton->click();
        QTRY_COMPARE(shown.size(), 1);
        QVERIFY(w->isVisible());
        // A failed attempt must make the button usable again, or the corrected address could not
        // be sent.
        QVERIFY(c.sendButton->isEnabled());
        c.recipient->setText("to@loopback.test");
        c.sendButton->click();
        QTRY_VERIFY(!w->isVisible());
        closed = true;
    });
    QVERIFY(closed);
    QCOMPARE(shown, (QStringList{"目的邮件地址格式错误!", "发送成功！"}));
    // Indexes 0 and 1 are the file dialogs, so this is the report of the failed attempt. It has no
    // error icon, unlike the checks on sender, password and recipient.
    QCOMPARE(dialogs->calls.at(2).icon, platform::Icon::None);

    const QList<QJsonObject> messages = recordedEvents(m_out, "message", m_from);
    QCOMPARE(messages.size(), 1);
    const QJsonArray parts = messages.first()["parts"].toArray();
    QStringList names;
    for (const QJsonValue &part : parts)
        names << part.toObject()["filename"].toString();
    // The body part has no file name and gives the empty first entry. Files carried twice would
    // make five entries instead of three.
    QCOMPARE(names, (QStringList{"", "a.txt", "b.txt"}));
}

// A full sender address passes the window's check even without a provider, but then there is no
// server to connect to. The failure is reported in a box and the window stays open.
void TestSendWindow::noProviderSelected() {
    DialogGuard dialogs;
    dialogs->messageAnswers = {platform::Button::Ok};
    whileOpen([&](SendWindow *w) {
        const Controls c(w);
        fillIn(w);
        // Has to follow fillIn, which selects the second provider.
        c.provider->setCurrentIndex(-1);
        c.sender->setText("tester@loopback.test");
        c.sendButton->click();
        QTRY_COMPARE(dialogs->calls.size(), 1);
        QVERIFY(w->isVisible());
    });
    QCOMPARE(dialogs->calls.size(), 1);
    QCOMPARE(dialogs->calls.first().text, QString::fromUtf8("未连接到SMTP服务器!"));
    QCOMPARE(dialogs->calls.first().icon, platform::Icon::None);
    // No login was recorded either, so the mail did not quietly go through one of the listed
    // providers.
    QVERIFY(recordedEvents(m_out, "auth", m_from).isEmpty());
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Returning false passes the event on, so the widget still paints and counting changes
    // nothing.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void TestSendWindow::showsProgressAndCancels() {
    const QString log = m_dir.filePath(QStringLiteral("commands-%1.log").arg(m_run));
    ScriptServer silent; // answers up to MAIL FROM, then never again
    QVERIFY(silent.start("bad_server.py", {"silentmail", log}));
    // Replaces the list set by init. The middle entry, which fillIn selects, now leads to the
    // silent server.
    m_controller->setProviders({loopbackProvider("@one.test", silent.port),
                                loopbackProvider("@bad.test", silent.port),
                                loopbackProvider("@three.test", silent.port)});
    DialogGuard dialogs;
    PaintCounter painted;
    m_mainWindow->installEventFilter(&painted);
    // A hidden widget gets no paint events, so the main window must be visible for the counter to
    // move.
    m_mainWindow->show();
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    // Ticks arrive only while the event loop runs, so the count stands still if sending blocks the
    // thread.
    ticker.start(10);

    whileOpen([&](SendWindow *w) {
        const Controls c(w);
        QVERIFY(!c.progress->isVisible());
        QVERIFY(!c.cancelButton->isVisible());
        fillIn(w, "to@bad.test");
        c.sendButton->click();
        // The text appears once the send is under way, and the percentage stays at zero because
        // the server stops answering before any content is sent.
        QTRY_COMPARE(c.progress->text(), QString::fromUtf8("正在发送 0%…"));
        QVERIFY(c.progress->isVisible());
        QVERIFY(c.cancelButton->isVisible());
        QVERIFY(!c.sendButton->isEnabled());
        QVERIFY(!c.attachButton->isEnabled());

        // The server says nothing, yet timers fire and the main window paints.
        const int ticksBefore = ticks;
        // Both counts are taken before update, which merely requests a paint; the event itself
        // needs a running loop. Comparing with them leaves out ticks and paints from the time
        // before the send.
        const int paintsBefore = painted.paints;
        m_mainWindow->update();
        QTRY_VERIFY(ticks > ticksBefore + 3);
        QTRY_VERIFY(painted.paints > paintsBefore);

        c.cancelButton->click();
        QVERIFY(c.sendButton->isEnabled()); // at once, not after a time-out
        QVERIFY(!c.progress->isVisible());
        QVERIFY(w->isVisible());
        // The window is free at once, but the farewell to the server travels in the background, so
        // the log has to be polled. The line must be exactly QUIT.
        QTRY_VERIFY(loggedCommands(log).contains("QUIT"));
    });
    QVERIFY2(dialogs->calls.isEmpty(), "a cancelled send reports nothing");
    // Shows that the cancel came after MAIL FROM had been sent and that the session was then ended
    // with a command. Other lines may lie between these.
    QVERIFY(inOrder(loggedCommands(log), {"EHLO", "AUTH LOGIN", "MAIL FROM:", "QUIT"}));
}

// Widgets need a QApplication, which this main function creates.
QTEST_MAIN(TestSendWindow)
#include "tst_sendwindow.moc"
