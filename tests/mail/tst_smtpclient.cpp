// The SMTP client against a real server on loopback (aiosmtpd, with and without STARTTLS) and
// against a scripted server that misbehaves.

#include "mail/smtpclient.h"
#include "mailfixture.h"
#include "text/encoding.h"

#include <QJsonArray>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kHost = QStringLiteral("127.0.0.1");
const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("s3cret pass");

struct Attachment {
    QString name;
    QByteArray content;
};

} // namespace

Q_DECLARE_METATYPE(QList<Attachment>)

class TestSmtpClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendsToRealServer_data();
    void sendsToRealServer();
    void keepsSessionAndClearsMessage();
    void upgradesToTlsBeforeLogin();
    void refusesUntrustedCertificate();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void skipsUnreadableAttachments();
    void handlesMisbehavingServer_data();
    void handlesMisbehavingServer();
    void reconnectingEndsSessionFirst();

private:
    bool startGoodServer(const QStringList &extra = {});
    QString writeFile(const QString &name, const QByteArray &content);
    void makeCertificate();

    QTemporaryDir m_dir;
    ScriptServer *m_server = nullptr;
    QString m_out;
    QString m_cert, m_key;
    int m_run = 0;
};

void TestSmtpClient::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists("/usr/bin/python3"), "Debian's python3 runs the test servers");
}

void TestSmtpClient::init() {
    m_server = new ScriptServer;
    m_out = m_dir.filePath(QStringLiteral("events-%1.jsonl").arg(++m_run));
}

void TestSmtpClient::cleanup() {
    delete m_server;
    m_server = nullptr;
}

bool TestSmtpClient::startGoodServer(const QStringList &extra) {
    if (m_server->start("smtp_server.py", QStringList{m_out} + extra))
        return true;
    qWarning() << m_server->errorOutput();
    return false;
}

QString TestSmtpClient::writeFile(const QString &name, const QByteArray &content) {
    const QString path = m_dir.filePath(QStringLiteral("%1/%2").arg(m_run).arg(name));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

void TestSmtpClient::makeCertificate() {
    if (!m_cert.isEmpty())
        return;
    const QString cert = m_dir.filePath("cert.pem");
    const QString key = m_dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    m_cert = cert;
    m_key = key;
}

// Header names of the raw message up to the first empty line, in order.
static QStringList headerNames(const QByteArray &raw) {
    QStringList names;
    for (const QByteArray &line : raw.left(raw.indexOf("\r\n\r\n")).split('\n')) {
        if (line.startsWith(' '))
            continue; // folded encoded word
        names << QString::fromLatin1(line.left(line.indexOf(':')));
    }
    return names;
}

// Every Base64 block of the raw message: lines of 76 characters, each ending in CR LF, the last
// one of a block possibly shorter.
static bool base64LinesWellFormed(const QByteArray &raw, int *blocks) {
    static const QRegularExpression base64Line(QStringLiteral("^[A-Za-z0-9+/=]+$"));
    const QList<QByteArray> lines = raw.split('\n');
    *blocks = 0;
    int previous = -1; // length of the previous Base64 line in this block
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (i + 1 < lines.size() && !line.endsWith('\r'))
            return false; // a bare LF
        line.chop(line.endsWith('\r') ? 1 : 0);
        const bool isBase64 = !line.isEmpty() && line.size() <= 76 &&
                              base64Line.match(QString::fromLatin1(line)).hasMatch();
        if (isBase64 && (previous >= 0 || lines.value(i - 1) == "\r")) {
            if (previous >= 0 && previous != 76)
                return false; // only the last line of a block may be short
            if (previous < 0)
                ++*blocks;
            previous = int(line.size());
        } else {
            previous = -1;
        }
    }
    return true;
}

void TestSmtpClient::sendsToRealServer_data() {
    QTest::addColumn<QString>("mechanisms");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("bcc");
    QTest::addColumn<QList<Attachment>>("attachments");
    QTest::addColumn<QString>("charset");

    QTest::newRow("login, ascii") << "LOGIN,PLAIN"
                                  << "Perl code"
                                  << "print \"hi\\n\";\r\nexit 0;\r\n"
                                  << ""
                                  << "" << QList<Attachment>{} << "us-ascii";
    QByteArray binary(5000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 131) ^ (i >> 3));
    QTest::newRow("plain, chinese, cc and bcc, attachments")
        << "PLAIN"
        << QString::fromUtf8("脚本：统计日志文件中每个用户的登录次数并按次数从多到少排序输出")
        << QString::fromUtf8("# 统计登录次数\r\nmy %count;\r\nwhile (<>) { $count{$1}++ if "
                             "/user=(\\w+)/; }\r\nprint \"$_ $count{$_}\\n\" for sort keys "
                             "%count;\r\n")
        << QString::fromUtf8("王五 <cc1@loopback.test>; cc2@loopback.test")
        << "hidden@loopback.test"
        << QList<Attachment>{{"data.bin", binary},
                             {QString::fromUtf8("报告 一.txt"), text::encodeGbk("第一行\r\n")},
                             {"empty.txt", QByteArray()}}
        << "gb2312";
}

void TestSmtpClient::sendsToRealServer() {
    QFETCH(QString, mechanisms);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, cc);
    QFETCH(QString, bcc);
    QFETCH(QList<Attachment>, attachments);
    QFETCH(QString, charset);

    QVERIFY(startGoodServer({"--mechanisms", mechanisms}));
    mail::SmtpClient client;
    QVERIFY(client.mail_connect(kHost, m_server->port, kUser, kPassword));
    for (const Attachment &a : attachments)
        QVERIFY(client.mail_add_attachment(writeFile(a.name, a.content)));
    const QString to = QString::fromUtf8("张三 <to1@loopback.test>,to2@loopback.test");
    QCOMPARE(client.mail_send(subject, body, to, cc, bcc, "me@loopback.test", "me@loopback.test"),
             QString());

    const QList<QJsonObject> logins = recordedEvents(m_out, "auth");
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first()["mechanism"].toString(), mechanisms.section(',', 0, 0));
    QVERIFY(logins.first()["ok"].toBool());

    const QList<QJsonObject> messages = recordedEvents(m_out, "message");
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first();
    QCOMPARE(m["mail_from"].toString(), "me@loopback.test");
    QStringList recipients = {"to1@loopback.test", "to2@loopback.test"};
    if (!cc.isEmpty())
        recipients << "cc1@loopback.test"
                   << "cc2@loopback.test" << bcc;
    QCOMPARE(m["rcpt_tos"].toVariant().toStringList(), recipients);
    QCOMPARE(m["subject"].toString(), subject);
    QCOMPARE(m["defects"].toArray().size(), 0);

    const QJsonArray parts = m["parts"].toArray();
    QCOMPARE(parts.size(), attachments.size() + 1);
    const QJsonObject text = parts.at(0).toObject();
    QCOMPARE(text["content_type"].toString(), "text/plain");
    QCOMPARE(text["charset"].toString(), charset);
    QCOMPARE(text["text"].toString(), body);
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const QJsonObject part = parts.at(i + 1).toObject();
        QCOMPARE(part["filename"].toString(), attachments.at(i).name);
        QCOMPARE(QByteArray::fromBase64(part["data"].toString().toLatin1()),
                 attachments.at(i).content);
        QCOMPARE(part["defects"].toArray().size(), 0);
    }

    const QByteArray raw = QByteArray::fromBase64(m["raw"].toString().toLatin1());
    QStringList expectedHeaders = {"From",         "To",           "Cc",
                                   "Subject",      "Date",         "Reply-To",
                                   "MIME-Version", "Content-type", "Content-Transfer-Encoding"};
    if (cc.isEmpty())
        expectedHeaders.removeOne("Cc");
    if (!attachments.isEmpty())
        expectedHeaders.removeLast(); // multipart: the encoding stands in each part
    QCOMPARE(headerNames(raw), expectedHeaders);
    QVERIFY(!raw.contains("hidden@"));
    QVERIFY(raw.contains("\r\nDate: "));
    int blocks = 0;
    QVERIFY(base64LinesWellFormed(raw, &blocks));
    QCOMPARE(blocks,
             1 + int(std::count_if(attachments.begin(), attachments.end(),
                                   [](const Attachment &a) { return !a.content.isEmpty(); })));
}

void TestSmtpClient::keepsSessionAndClearsMessage() {
    QVERIFY(startGoodServer());
    mail::SmtpClient client;
    QVERIFY(client.mail_connect(kHost, m_server->port, kUser, kPassword));
    QVERIFY(client.mail_add_attachment(writeFile("once.txt", "only in the first mail")));
    QCOMPARE(client.mail_send("first", "1", "a@loopback.test", "", "", "me@loopback.test", ""),
             QString());
    QVERIFY(client.isSessionOpen());
    QCOMPARE(client.mail_send("second", "2", "b@loopback.test", "", "", "me@loopback.test", ""),
             QString());

    const QList<QJsonObject> messages = recordedEvents(m_out, "message");
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0)["parts"].toArray().size(), 2);
    QCOMPARE(messages.at(1)["parts"].toArray().size(), 1);
    QCOMPARE(messages.at(1)["rcpt_tos"].toVariant().toStringList(), QStringList{"b@loopback.test"});
    QCOMPARE(recordedEvents(m_out, "auth").size(), 1);
}

void TestSmtpClient::upgradesToTlsBeforeLogin() {
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    makeCertificate();
    QVERIFY(startGoodServer({"--tls", m_cert, m_key}));
    mail::SmtpClient client;
    client.addCaCertificates(QSslCertificate::fromPath(m_cert));
    QVERIFY(client.mail_connect(kHost, m_server->port, kUser, kPassword));
    QCOMPARE(client.mail_send("secure", "body", "a@loopback.test", "", "", "me@loopback.test",
                              "me@loopback.test"),
             QString());

    const QList<QJsonObject> logins = recordedEvents(m_out, "auth");
    QCOMPARE(logins.size(), 1);
    QVERIFY2(logins.first()["tls"].toBool(), "credentials went over the upgraded connection");
    QCOMPARE(recordedEvents(m_out, "message").size(), 1);
}

void TestSmtpClient::refusesUntrustedCertificate() {
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    makeCertificate();
    QVERIFY(startGoodServer({"--tls", m_cert, m_key}));
    mail::SmtpClient client; // trusts only the system's authorities
    QVERIFY(!client.mail_connect(kHost, m_server->port, kUser, kPassword));
    QVERIFY(!client.isSessionOpen());
    QCOMPARE(client.mail_send("s", "b", "a@loopback.test", "", "", "me@loopback.test", ""),
             QString::fromUtf8("无法与SMTP服务器建立安全连接!"));
    QVERIFY(recordedEvents(m_out, "auth").isEmpty());
    QVERIFY(recordedEvents(m_out, "message").isEmpty());
}

void TestSmtpClient::checksBeforeSending_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("replyTo");
    QTest::addColumn<QString>("attachmentName");
    QTest::addColumn<QString>("expected");

    const QString me = "me@loopback.test";
    const QString a = "a@loopback.test";
    QTest::newRow("bad recipient before session check") << false << "s"
                                                        << "A <a@loopback.test" << me << me << ""
                                                        << "目的邮件地址格式错误!";
    QTest::newRow("bad sender") << true << "s" << a << "Me <me@loopback.test" << me << ""
                                << "发信人邮件地址格式错误!";
    QTest::newRow("bad reply-to") << true << "s" << a << me << "<me"
                                  << ""
                                  << "回复邮件地址格式错误!";
    QTest::newRow("no session before recipient count") << false << "s"
                                                       << "" << me << me << ""
                                                       << "未连接到SMTP服务器!";
    QTest::newRow("no recipient") << true << "s"
                                  << " ; , " << me << me << ""
                                  << "未指定发送地址!";
    QTest::newRow("line break in recipient")
        << true << "s"
        << "x <a@loopback.test\r\nRCPT TO:<evil@loopback.test>>" << me << me << ""
        << "邮件地址中不能含有回车或换行符!";
    QTest::newRow("line break in subject")
        << true << "hi\r\nBcc: evil@loopback.test" << a << me << me << ""
        << "邮件主题中不能含有回车或换行符!";
    QTest::newRow("line break in file name")
        << true << "s" << a << me << me << "evil\nContent-Type: x.txt"
        << "附件文件名中不能含有回车或换行符!";
}

void TestSmtpClient::checksBeforeSending() {
    QFETCH(bool, connected);
    QFETCH(QString, subject);
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(QString, replyTo);
    QFETCH(QString, attachmentName);
    QFETCH(QString, expected);

    mail::SmtpClient client;
    if (connected) {
        QVERIFY(startGoodServer());
        QVERIFY(client.mail_connect(kHost, m_server->port, kUser, kPassword));
    }
    if (!attachmentName.isEmpty())
        QVERIFY(client.mail_add_attachment(writeFile(attachmentName, "x")));
    QCOMPARE(client.mail_send(subject, "body", to, "", "", from, replyTo), expected);
    if (!connected)
        return;
    QVERIFY(recordedEvents(m_out, "message").isEmpty());
    // Nothing of the refused mail is left over for the next one.
    QCOMPARE(client.mail_send("next", "body", "a@loopback.test", "", "", "me@loopback.test", ""),
             QString());
    const QList<QJsonObject> messages = recordedEvents(m_out, "message");
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first()["parts"].toArray().size(), 1);
}

void TestSmtpClient::skipsUnreadableAttachments() {
    QVERIFY(startGoodServer());
    mail::SmtpClient client;
    QVERIFY(client.mail_connect(kHost, m_server->port, kUser, kPassword));
    QVERIFY(!client.mail_add_attachment(QString()));
    QVERIFY(!client.mail_add_attachment(m_dir.filePath("no-such-file.txt")));
    QVERIFY(!client.mail_add_attachment(m_dir.path())); // a directory
    QVERIFY(client.mail_add_attachment(writeFile("kept.txt", "kept")));
    QCOMPARE(client.mail_send("s", "b", "a@loopback.test", "", "", "me@loopback.test", ""),
             QString());
    const QJsonArray parts = recordedEvents(m_out, "message").value(0)["parts"].toArray();
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(1).toObject()["filename"].toString(), "kept.txt");
}

void TestSmtpClient::handlesMisbehavingServer_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("commands");  // prefixes the server saw, in this order
    QTest::addColumn<QStringList>("neverSeen"); // prefixes the server must not see

    QTest::newRow("silent after connect")
        << "silent" << false << "未连接到SMTP服务器!" << QStringList{} << QStringList{};
    QTest::newRow("multi-line EHLO reply") << "multiline" << true << ""
                                           << QStringList{"EHLO ",
                                                          "AUTH LOGIN",
                                                          "<credentials>",
                                                          "MAIL FROM:<me@bad.test>",
                                                          "RCPT TO:<first@bad.test>",
                                                          "RCPT TO:<second@bad.test>",
                                                          "DATA",
                                                          "<message>"}
                                           << QStringList{"HELO"};
    QTest::newRow("535 on login") << "badlogin" << false << "未连接到SMTP服务器!"
                                  << QStringList{"AUTH LOGIN", "<credentials>", "QUIT"}
                                  << QStringList{"MAIL", "HELO"};
    QTest::newRow("550 at the second RCPT")
        << "rcpt550" << true << "5.1.1 <second@bad.test>: Recipient address rejected"
        << QStringList{"MAIL FROM:", "RCPT TO:<first@bad.test>", "RCPT TO:<second@bad.test>",
                       "RSET"}
        << QStringList{"DATA"};
    QTest::newRow("connection dropped during DATA")
        << "dropdata" << true << "网络出错!" << QStringList{"DATA", "<message>"}
        << QStringList{"RSET"};
    QTest::newRow("replies split across packets")
        << "split" << true << "" << QStringList{"EHLO", "AUTH LOGIN", "DATA", "<message>"}
        << QStringList{};
    QTest::newRow("no AUTH offered")
        << "noauth" << true << "" << QStringList{"EHLO", "MAIL FROM:", "DATA", "<message>"}
        << QStringList{"AUTH", "HELO"};
    QTest::newRow("silent after MAIL FROM") << "silentmail" << true << "接收数据超时!"
                                            << QStringList{"MAIL FROM:"} << QStringList{"RCPT"};
}

void TestSmtpClient::handlesMisbehavingServer() {
    QFETCH(QString, mode);
    QFETCH(bool, connects);
    QFETCH(QString, expected);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, neverSeen);

    const QString log = m_dir.filePath(QStringLiteral("commands-%1.log").arg(m_run));
    QVERIFY(m_server->start("bad_server.py", {mode, log}));
    mail::SmtpClient client;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(client.mail_connect(kHost, m_server->port, "user", "password"), connects);
    QCOMPARE(client.mail_send("s", "b", "first@bad.test;second@bad.test", "", "", "me@bad.test",
                              "me@bad.test"),
             expected);
    // One awaited reply may run out its 2000 ms; nothing waits twice.
    QVERIFY2(clock.elapsed() < 3800, qPrintable(QString::number(clock.elapsed())));

    const QStringList seen = loggedCommands(log);
    QVERIFY2(inOrder(seen, commands), qPrintable(seen.join(" | ")));
    for (const QString &prefix : neverSeen)
        for (const QString &line : seen)
            QVERIFY2(!line.startsWith(prefix), qPrintable(seen.join(" | ")));
}

void TestSmtpClient::reconnectingEndsSessionFirst() {
    const QString log = m_dir.filePath(QStringLiteral("commands-%1.log").arg(m_run));
    QVERIFY(m_server->start("bad_server.py", {"noauth", log}));
    mail::SmtpClient client;
    QVERIFY(client.mail_connect(kHost, m_server->port)); // no account: HELO only
    QVERIFY(client.mail_connect(kHost, m_server->port, "user", "password"));
    QCOMPARE(client.mail_send("s", "b", "a@bad.test", "", "", "me@bad.test", ""), QString());
    const QStringList seen = loggedCommands(log);
    QVERIFY2(inOrder(seen, {"HELO", "QUIT", "EHLO", "MAIL FROM:"}), qPrintable(seen.join(" | ")));
    QCOMPARE(seen.filter("QUIT").size(), 1);
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
