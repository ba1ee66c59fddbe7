// The SMTP client against a real server on loopback (aiosmtpd, with and without TLS) and
// against a scripted server that misbehaves.

#include "mail/providers.h"
#include "mail/smtpclient.h"
#include "mailfixture.h"
#include "text/encoding.h"

#include <QJsonArray>
#include <QSettings>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives mail::SmtpClient against Python servers run as child processes and checks both ends: the
// result the client reports and what the server wrote to a file. The well-behaved servers live for
// the whole program and append events to their own files, so a test calls useGoodServer() before
// it connects, which marks where its own events begin. The scripted server is new for each run and
// gets a mode and a fresh command log. Provider settings, address entries and the rule for logins
// without TLS are checked by direct calls, partly through QSettings, which those tests clear again
// before they compare.
const QString kHost = QStringLiteral("127.0.0.1");
const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("s3cret pass");
// The aiosmtpd servers also accept this one.
const QString kUtf8Password = QString::fromUtf8("密码 pässwörd");

// One file to send: name is both its name on disk and the name that must arrive, content the exact
// bytes, which may be binary or empty.
struct Attachment {
    QString name;
    QByteArray content;
};

} // namespace

// Lets a list of attachments travel through a test data column and come back through QFETCH. The
// macro specializes a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Attachment>)

class TestSmtpClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init() and cleanup() around every data row, not just around every test
    // function, so each row has its own run number and scripted server.
    void init();
    void cleanup();

    void sendsToRealServer_data();
    void sendsToRealServer();
    void sendsPasswordAsUtf8_data();
    void sendsPasswordAsUtf8();
    void foldsLongHeaders_data();
    void foldsLongHeaders();
    void keepsSessionAndClearsMessage();
    void upgradesToTlsBeforeLogin();
    void refusesUntrustedCertificate();
    void speaksTlsFromFirstByte_data();
    void speaksTlsFromFirstByte();
    void readsProviderEntries_data();
    void readsProviderEntries();
    void builtInProvidersUseTls();
    void logsInWithoutTlsOnlyWhereAllowed_data();
    void logsInWithoutTlsOnlyWhereAllowed();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void skipsUnreadableAttachments();
    void handlesMisbehavingServer_data();
    void handlesMisbehavingServer();
    void waitsForLateFinalReply_data();
    void waitsForLateFinalReply();
    void cancelEndsSessionWithQuit();
    void reconnectingEndsSessionFirst();

private:
    // The aiosmtpd servers, started side by side once for the whole program; the events of the
    // running test are those after the start of the test.
    enum GoodServer { BothMechanisms, PlainOnly, StartTls, ImplicitTls, GoodServerCount };
    // Selects the server and notes the current end of its event file. It has to run before the
    // client connects, or the login and message of this test could count as old events.
    bool useGoodServer(GoodServer which = BothMechanisms);
    // Reads the file again on each call, from m_from on, so a test can ask for the same kind
    // before and after a further mail.
    QList<QJsonObject> events(const QString &kind) const {
        return recordedEvents(m_out, kind, m_from);
    }
    // Returns the full path, or an empty string if the file could not be written completely. The
    // client refuses an empty path, so a failed write makes the calling test fail at
    // mail_add_attachment().
    QString writeFile(const QString &name, const QByteArray &content);
    // The run number in the name keeps commands of an earlier row out of the log that the current
    // row examines.
    QString commandLog() const {
        return m_dir.filePath(QStringLiteral("commands-%1.log").arg(m_run));
    }

    // Declared before the servers and therefore destroyed after them: the folder with their event
    // files and certificate outlives the ScriptServer objects.
    QTemporaryDir m_dir;
    // Indexed by GoodServer. The same number picks the start options and the name of the event
    // file, so StartTls, which is 2, writes to events-2.jsonl.
    ScriptServer m_goodServers[GoodServerCount];
    ScriptServer *m_server = nullptr; // the server of the running test
    // Owned by the test object: created in init(), deleted in cleanup(), and started only by the
    // tests that need it.
    ScriptServer *m_badServer = nullptr;
    // Event file of the selected server and the position in it where the running test begins;
    // useGoodServer() sets both together.
    QString m_out;
    qint64 m_from = 0;
    QString m_cert, m_key;
    // Counts data rows, starting at 1 for the first. It names the command log and the folder for
    // attachments.
    int m_run = 0;
};

// Prepares what all tests share. Settings come first, then the certificate, and the servers last
// because two of them are started with the certificate and key files.
void TestSmtpClient::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists("/usr/bin/python3"), "Debian's python3 runs the test servers");
    QStandardPaths::setTestModeEnabled(true);
    // A QSettings built without arguments takes its location from these two names, so they must be
    // set before the first clear() below. That way clearing affects only the settings of this test
    // program.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_smtpclient"));
    QSettings().clear();

    // One self-signed certificate stands for the server and for its authority.
    m_cert = m_dir.filePath("cert.pem");
    m_key = m_dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", m_key, "-out", m_cert});
    // Also false if openssl could not be started, which ends the setup here before a server is
    // given files that do not exist.
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);

    // Must keep the order of the GoodServer enum, since the index is the only link between a
    // server and its options. The second entry, for example, belongs to PlainOnly and limits the
    // server to one mechanism.
    const QStringList options[GoodServerCount] = {
        {"--password", kUtf8Password},
        {"--mechanisms", "PLAIN", "--password", kUtf8Password},
        {"--tls", m_cert, m_key},
        {"--implicit-tls", m_cert, m_key},
    };
    // Launching and waiting are two loops so that the servers start at the same time. Waiting
    // inside this loop would add up their start times.
    for (int i = 0; i < GoodServerCount; ++i)
        m_goodServers[i].launch(
            "smtp_server.py",
            QStringList{m_dir.filePath(QStringLiteral("events-%1.jsonl").arg(i))} + options[i]);
    for (ScriptServer &server : m_goodServers)
        QVERIFY2(server.waitUntilListening(), qPrintable(server.errorOutput()));
}

// Removes what the provider tests may have left in the settings if one of them stopped early.
void TestSmtpClient::cleanupTestCase() {
    QSettings().clear();
}

// The server pointer is reset so that a test cannot go on using the server of the test before it.
// The scripted server exists from here on but does not run yet, as its mode is up to the test.
void TestSmtpClient::init() {
    ++m_run;
    m_server = nullptr;
    m_badServer = new ScriptServer;
}

// Runs after a failed check too. QVERIFY leaves the test function at once, so deleting the server
// at the end of a test would be skipped in that case.
void TestSmtpClient::cleanup() {
    delete m_badServer;
    m_badServer = nullptr;
}

bool TestSmtpClient::useGoodServer(GoodServer which) {
    m_server = &m_goodServers[which];
    // A port of 0 means that there is no server to connect to; the test then fails at its QVERIFY
    // instead of in a later connection attempt.
    if (m_server->port == 0)
        return false;
    m_out = m_dir.filePath(QStringLiteral("events-%1.jsonl").arg(which));
    // Events are appended, so everything before this position belongs to earlier tests on the same
    // server.
    m_from = fileEnd(m_out);
    return true;
}

QString TestSmtpClient::writeFile(const QString &name, const QByteArray &content) {
    // Each run has its own folder, so the file name can stay exactly as the test wants it in the
    // mail and still not collide with that of another row. The name is inserted last, so a percent
    // sign in it is not taken for a placeholder.
    const QString path = m_dir.filePath(QStringLiteral("%1/%2").arg(m_run).arg(name));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure as well. On success the data is flushed when file goes out
    // of scope, before the caller gets to open the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// Header names of the raw message up to the first empty line, in order.
static QStringList headerNames(const QByteArray &raw) {
    QStringList names;
    // Splitting at LF leaves a CR at the line ends, which does no harm here because the name is
    // cut off at the colon: "Subject: Perl code" gives "Subject".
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
    // Covers the Base64 alphabet with padding. Header lines with a colon or blank and multipart
    // boundaries with hyphens do not match, so they are not mistaken for data.
    static const QRegularExpression base64Line(QStringLiteral("^[A-Za-z0-9+/=]+$"));
    const QList<QByteArray> lines = raw.split('\n');
    *blocks = 0;
    // -1 means "not inside a block"; otherwise the length decides whether another line may follow.
    int previous = -1; // length of the previous Base64 line in this block
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // The piece after the last LF has no line end of its own and is exempt.
        if (i + 1 < lines.size() && !line.endsWith('\r'))
            return false; // a bare LF
        line.chop(line.endsWith('\r') ? 1 : 0);
        const bool isBase64 = !line.isEmpty() && line.size() <= 76 &&
                              base64Line.match(QString::fromLatin1(line)).hasMatch();
        // A block can begin only right after an empty line, where a body begins; further lines
        // must follow directly. For i = 0, value(-1) yields an empty array, which is not "\r", so
        // the first line of the message starts no block.
        if (isBase64 && (previous >= 0 || lines.value(i - 1) == "\r")) {
            // 5,000 bytes make 6,668 Base64 characters: 87 lines of 76 and one of 56. Another
            // Base64 line directly after the 56 would be an error.
            if (previous >= 0 && previous != 76)
                return false; // only the last line of a block may be short
            if (previous < 0)
                ++*blocks;
            previous = int(line.size());
        } else {
            // Any other line ends the block. Lines over 76 characters land here too, so a body
            // made up of them is not counted and shows as a wrong number of blocks in the caller.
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

    // With both mechanisms on offer the client is expected to take the first one listed here,
    // LOGIN.
    QTest::newRow("login, ascii") << "LOGIN,PLAIN"
                                  << "Perl code"
                                  << "print \"hi\\n\";\r\nexit 0;\r\n"
                                  << ""
                                  << "" << QList<Attachment>{} << "us-ascii";
    QByteArray binary(5000, '\0');
    // A repeatable pattern that does not recur after 256 bytes: i * 131 has the same low byte
    // there, but i >> 3 has grown by 32. A block of data that was repeated or moved by that
    // distance would be noticed.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 131) ^ (i >> 3));
    // Combines the cases that can disturb each other: encoded words in subject and names, two
    // separators in the address lists, a hidden recipient, and attachments that are binary, GBK
    // text and empty. The GBK bytes must arrive unchanged, as an attachment is not text to be
    // converted.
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
    // GBK has no emoji: body and words go out as UTF-8, labelled so.
    QTest::newRow("outside gbk, utf-8")
        << "PLAIN" << QString::fromUtf8("表情😀测试") << QString::fromUtf8("print \"😀\";\r\n") << ""
        << "" << QList<Attachment>{{QString::fromUtf8("表情😀.txt"), QByteArray("x")}} << "utf-8";
}

// Sends one mail and follows it through the server's records: the login, the envelope, the decoded
// parts and finally the raw bytes, which show header order and line lengths that decoding hides.
void TestSmtpClient::sendsToRealServer() {
    QFETCH(QString, mechanisms);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, cc);
    QFETCH(QString, bcc);
    QFETCH(QList<Attachment>, attachments);
    QFETCH(QString, charset);

    QVERIFY(useGoodServer(mechanisms == "PLAIN" ? PlainOnly : BothMechanisms));
    mail::SmtpClient client;
    QVERIFY(connectAndWait(client, kHost, m_server->port, kUser, kPassword));
    // Attachments collect in the client until the next mail, so they are added before
    // sendAndWait().
    for (const Attachment &a : attachments)
        QVERIFY(client.mail_add_attachment(writeFile(a.name, a.content)));
    const QString to = QString::fromUtf8("张三 <to1@loopback.test>,to2@loopback.test");
    // sendAndWait() returns the error text of the client, and an empty string stands for success.
    QCOMPARE(
        sendAndWait(client, subject, body, to, cc, bcc, "me@loopback.test", "me@loopback.test"),
        QString());

    const QList<QJsonObject> logins = events("auth");
    QCOMPARE(logins.size(), 1);
    // Takes the part before the first comma: "LOGIN,PLAIN" expects LOGIN, "PLAIN" expects PLAIN.
    QCOMPARE(logins.first()["mechanism"].toString(), mechanisms.section(',', 0, 0));
    QVERIFY(logins.first()["ok"].toBool());

    const QList<QJsonObject> messages = events("message");
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first();
    QCOMPARE(m["mail_from"].toString(), "me@loopback.test");
    QStringList recipients = {"to1@loopback.test", "to2@loopback.test"};
    // The row with a Cc uses these two addresses. The envelope must name To, Cc and Bcc in that
    // order, without display names.
    if (!cc.isEmpty())
        recipients << "cc1@loopback.test"
                   << "cc2@loopback.test" << bcc;
    QCOMPARE(m["rcpt_tos"].toVariant().toStringList(), recipients);
    QCOMPARE(m["subject"].toString(), subject);
    QCOMPARE(m["defects"].toArray().size(), 0);

    const QJsonArray parts = m["parts"].toArray();
    // The text is part 0, so attachment i is found at i + 1 below.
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

    // The server records the raw message as Base64, which carries any byte through JSON unchanged.
    const QByteArray raw = QByteArray::fromBase64(m["raw"].toString().toLatin1());
    // Order and spelling both count in the comparison, including the lower-case t in
    // "Content-type".
    QStringList expectedHeaders = {"From",         "To",           "Cc",
                                   "Subject",      "Date",         "Reply-To",
                                   "MIME-Version", "Content-type", "Content-Transfer-Encoding"};
    if (cc.isEmpty())
        expectedHeaders.removeOne("Cc");
    if (!attachments.isEmpty())
        expectedHeaders.removeLast(); // multipart: the encoding stands in each part
    QCOMPARE(headerNames(raw), expectedHeaders);
    // A Bcc recipient belongs in the envelope alone. In the header, every other recipient could
    // read the address.
    QVERIFY(!raw.contains("hidden@"));
    QVERIFY(raw.contains("\r\nDate: "));
    int blocks = 0;
    QVERIFY(base64LinesWellFormed(raw, &blocks));
    // The text always makes one block, and an empty attachment has no Base64 line to count. The
    // row with three attachments therefore expects 1 + 2 = 3 blocks.
    QCOMPARE(blocks,
             1 + int(std::count_if(attachments.begin(), attachments.end(),
                                   [](const Attachment &a) { return !a.content.isEmpty(); })));
}

void TestSmtpClient::sendsPasswordAsUtf8_data() {
    QTest::addColumn<QString>("mechanism");
    QTest::newRow("AUTH LOGIN") << "LOGIN";
    QTest::newRow("AUTH PLAIN") << "PLAIN";
}

// A successful login proves the encoding: any other bytes for these characters would not equal the
// password the server was started with. Both mechanisms are covered because each transmits the
// password in its own form.
void TestSmtpClient::sendsPasswordAsUtf8() {
    QFETCH(QString, mechanism);
    QVERIFY(useGoodServer(mechanism == "PLAIN" ? PlainOnly : BothMechanisms));
    mail::SmtpClient client;
    QVERIFY(connectAndWait(client, kHost, m_server->port, kUser, kUtf8Password));
    const QList<QJsonObject> logins = events("auth");
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first()["mechanism"].toString(), mechanism);
    QVERIFY2(logins.first()["ok"].toBool(), "the server compares the UTF-8 bytes");
}

void TestSmtpClient::foldsLongHeaders_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("recipients");
    QTest::addColumn<bool>("foldedTo78"); // every header line within the recommended width

    QString words;
    // Each word contains its own position ("word0 word6 word12 word19 ..."), so a piece lost,
    // doubled or swapped while folding changes the subject that arrives. Cut at 1,200, the text
    // ends in "word" and not in a blank.
    while (words.size() < 1200)
        words += QStringLiteral("word%1 ").arg(words.size());
    words.truncate(1200);
    QString chinese;
    const QString phrase = QString::fromUtf8("统计日志文件中每个用户的登录次数，");
    // The phrase has 17 characters, so 71 copies make 1,207 and the last one is cut. None of the
    // characters needs a surrogate pair, so the cut cannot split one.
    while (chinese.size() < 1200)
        chinese += phrase;
    chinese.truncate(1200);

    QTest::newRow("1,200-character subject") << words << 1 << true;
    QTest::newRow("1,200-character chinese subject") << chinese << 1 << false;
    // There is no blank to fold at, and 1,200 characters exceed the 998 a mail line may have, so
    // the client has to break up the subject in another way.
    QTest::newRow("1,200 characters without a blank")
        << QString(1200, QLatin1Char('x')) << 1 << false;
    // The 70 addresses and their separators come to about 1,800 characters, too many for one line
    // of To or Cc.
    QTest::newRow("70 recipients") << QStringLiteral("Perl code") << 70 << true;
}

void TestSmtpClient::foldsLongHeaders() {
    QFETCH(QString, subject);
    QFETCH(int, recipients);
    QFETCH(bool, foldedTo78);

    QStringList to;
    for (int i = 0; i < recipients; ++i)
        to << QStringLiteral("recipient%1@loopback.test").arg(i);
    QVERIFY(useGoodServer());
    mail::SmtpClient client;
    QVERIFY(connectAndWait(client, kHost, m_server->port, kUser, kPassword));
    // The same addresses go in twice, separated by commas in To and by semicolons in Cc, so both
    // separators are tested on long lists.
    QCOMPARE(sendAndWait(client, subject, "print 1;\r\n", to.join(','), to.join(';'), "",
                         "me@loopback.test", "me@loopback.test"),
             QString());

    const QList<QJsonObject> messages = events("message");
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first();
    QCOMPARE(m["subject"].toString(), subject);
    QCOMPARE(m["to_addresses"].toVariant().toStringList(), to);
    QCOMPARE(m["cc_addresses"].toVariant().toStringList(), to);
    // An address in both To and Cc counts twice in the envelope: 70 recipients give 140.
    QCOMPARE(m["rcpt_tos"].toArray().size(), 2 * recipients);
    QCOMPARE(m["defects"].toArray().size(), 0);

    const QByteArray raw = QByteArray::fromBase64(m["raw"].toString().toLatin1());
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n"));
    // Without a fold at 78 the mail standard's hard limit of 998 still applies.
    for (const QByteArray &line : head.split('\n'))
        QVERIFY2(line.size() - 1 <= (foldedTo78 ? 78 : 998), line.constData());
}

// Two mails over one connection. The second must have neither the attachment nor the recipient of
// the first, and the single login event shows that the client did not reconnect in between.
void TestSmtpClient::keepsSessionAndClearsMessage() {
    QVERIFY(useGoodServer());
    mail::SmtpClient client;
    QVERIFY(connectAndWait(client, kHost, m_server->port, kUser, kPassword));
    QVERIFY(client.mail_add_attachment(writeFile("once.txt", "only in the first mail")));
    QCOMPARE(sendAndWait(client, "first", "1", "a@loopback.test", "", "", "me@loopback.test", ""),
             QString());
    QVERIFY(client.isSessionOpen());
    QCOMPARE(sendAndWait(client, "second", "2", "b@loopback.test", "", "", "me@loopback.test", ""),
             QString());

    const QList<QJsonObject> messages = events("message");
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0)["parts"].toArray().size(), 2);
    QCOMPARE(messages.at(1)["parts"].toArray().size(), 1);
    QCOMPARE(messages.at(1)["rcpt_tos"].toVariant().toStringList(), QStringList{"b@loopback.test"});
    QCOMPARE(events("auth").size(), 1);
}

// The server's certificate is its own authority, so naming it in caFiles is enough for the client
// to accept it.
void TestSmtpClient::upgradesToTlsBeforeLogin() {
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QVERIFY(useGoodServer(StartTls));
    mail::SmtpClient client;
    mail::SessionSecurity security;
    security.caFiles = {m_cert};
    QVERIFY(connectAndWait(client, kHost, m_server->port, kUser, kPassword, security));
    QCOMPARE(sendAndWait(client, "secure", "body", "a@loopback.test", "", "", "me@loopback.test",
                         "me@loopback.test"),
             QString());

    const QList<QJsonObject> logins = events("auth");
    QCOMPARE(logins.size(), 1);
    // The server notes for each login whether the connection was encrypted at that moment; the
    // client's own view would not prove it.
    QVERIFY2(logins.first()["tls"].toBool(), "credentials went over the upgraded connection");
    QCOMPARE(events("message").size(), 1);
}

// The counterpart to the test before: same server, but without the CA file. The login must not be
// attempted, since the password would go to a server whose identity was not confirmed.
void TestSmtpClient::refusesUntrustedCertificate() {
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QVERIFY(useGoodServer(StartTls));
    mail::SmtpClient client; // trusts only the system's authorities
    QVERIFY(!connectAndWait(client, kHost, m_server->port, kUser, kPassword));
    QVERIFY(!client.isSessionOpen());
    // The client keeps the cause of the failed connection, so a later send reports the TLS failure
    // instead of a plain "not connected".
    QCOMPARE(sendAndWait(client, "s", "b", "a@loopback.test", "", "", "me@loopback.test", ""),
             QString::fromUtf8("无法与SMTP服务器建立安全连接!"));
    QVERIFY(events("auth").isEmpty());
    QVERIFY(events("message").isEmpty());
}

// "cert" in a CA column is just a mark for "set"; the test stores the real path from m_cert.
void TestSmtpClient::speaksTlsFromFirstByte_data() {
    QTest::addColumn<QString>("commonCaFile");   // mail/caFile
    QTest::addColumn<QString>("providerCaFile"); // mail/provider0/caFile
    QTest::addColumn<bool>("trusted");

    QTest::newRow("CA file for every provider") << "cert"
                                                << "" << true;
    QTest::newRow("CA file of the provider") << ""
                                             << "cert" << true;
    QTest::newRow("system authorities only") << ""
                                             << "" << false;
}

void TestSmtpClient::speaksTlsFromFirstByte() {
    QFETCH(QString, commonCaFile);
    QFETCH(QString, providerCaFile);
    QFETCH(bool, trusted);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");

    QVERIFY(useGoodServer(ImplicitTls));
    {
        // The object lives in its own block, so it is gone and its values are stored before
        // loadProviders() reads them.
        QSettings settings;
        settings.clear();
        // The port is known only once the server runs, so it is written into the entry here. It is
        // not 465 by rule, which leaves the smtps scheme to turn on TLS.
        settings.setValue("mail/provider0/host",
                          QStringLiteral("smtps://127.0.0.1:%1").arg(m_server->port));
        if (!commonCaFile.isEmpty())
            settings.setValue("mail/caFile", m_cert);
        if (!providerCaFile.isEmpty())
            settings.setValue("mail/provider0/caFile", m_cert);
    }
    const mail::MailProvider provider = mail::loadProviders().value(0);
    // Cleared before the next check, because a failing check would return and leave this entry for
    // other tests.
    QSettings().clear();
    QVERIFY(provider.security.implicitTls);

    mail::SmtpClient client;
    // The untrusted row must fail already here, and the result below must then carry the TLS text.
    QCOMPARE(
        connectAndWait(client, provider.host, provider.port, kUser, kPassword, provider.security),
        trusted);
    const QString result =
        sendAndWait(client, "s", "b", "a@loopback.test", "", "", "me@loopback.test", "");
    QCOMPARE(result, trusted ? QString() : QString::fromUtf8("无法与SMTP服务器建立安全连接!"));
    QCOMPARE(events("message").size(), trusted ? 1 : 0);
    QCOMPARE(events("auth").size(), trusted ? 1 : 0);
}

void TestSmtpClient::readsProviderEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("implicitTls");

    // An entry without scheme and port stands for port 25 without TLS from the start.
    QTest::newRow("host alone") << "mail.example.test" << true << "mail.example.test" << 25
                                << false;
    QTest::newRow("host and port")
        << "mail.example.test:587" << true << "mail.example.test" << 587 << false;
    QTest::newRow("port 465 means TLS")
        << "mail.example.test:465" << true << "mail.example.test" << 465 << true;
    QTest::newRow("smtps without port")
        << "smtps://smtp.163.com" << true << "smtp.163.com" << 465 << true;
    // The scheme is recognized in capitals, a trailing slash is dropped, and an explicit port
    // replaces 465.
    QTest::newRow("smtps with port")
        << "SMTPS://mail.example.test:2465/" << true << "mail.example.test" << 2465 << true;
    QTest::newRow("smtp scheme") << "smtp://mail.example.test:587" << true << "mail.example.test"
                                 << 587 << false;
    // The brackets separate the colons of the address from the one before the port and are not
    // part of the host.
    QTest::newRow("bracketed IPv6") << "smtps://[::1]:4650" << true << "::1" << 4650 << true;
    // A port has 16 bits, so 70000 is above the maximum of 65535 and makes the whole entry
    // invalid.
    QTest::newRow("bad port") << "mail.example.test:70000" << false << "" << 0 << false;
    QTest::newRow("no host") << "smtps://:465" << false << "" << 0 << false;
}

void TestSmtpClient::readsProviderEntries() {
    QFETCH(QString, entry);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, implicitTls);

    const std::optional<mail::ServerEntry> server = mail::parseServerEntry(entry);
    QCOMPARE(server.has_value(), valid);
    // An invalid entry has no value to look at; reading it would be undefined behaviour.
    if (!server)
        return;
    QCOMPARE(server->host, host);
    QCOMPARE(int(server->port), port);
    QCOMPARE(server->implicitTls, implicitTls);
}

// Three entries, three cases: provider 0 has no setting, provider 1 replaces the built-in server,
// and provider 2 has a scheme but no host, so it cannot be parsed.
void TestSmtpClient::builtInProvidersUseTls() {
    QSettings().clear();
    QSettings().setValue("mail/provider1/host", "smtp.example.test:2525");
    QSettings().setValue("mail/provider1/allowPlainLogin", true);
    QSettings().setValue("mail/provider2/host", "smtps://");
    const QList<mail::MailProvider> providers = mail::loadProviders();
    QSettings().clear();

    // Settings replace entries in place and neither add nor remove any here.
    QCOMPARE(providers.size(), 3);
    QCOMPARE(providers.at(0).suffix, "@163.com");
    QCOMPARE(providers.at(0).host, "smtp.163.com");
    QCOMPARE(providers.at(0).port, 465);
    QVERIFY(providers.at(0).security.implicitTls);
    QVERIFY(!providers.at(0).security.allowPlainLogin);
    QCOMPARE(providers.at(1).host, "smtp.example.test");
    QCOMPARE(providers.at(1).port, 2525);
    QVERIFY(!providers.at(1).security.implicitTls);
    QVERIFY(providers.at(1).security.allowPlainLogin);
    // A broken entry falls back to the built-in server.
    QCOMPARE(providers.at(2).host, "smtp.qq.com");
    QCOMPARE(providers.at(2).port, 465);
}

// The decision depends on the address of the peer and the permission in the entry. The remote
// addresses come from ranges reserved for documentation, and nothing connects to them.
void TestSmtpClient::logsInWithoutTlsOnlyWhereAllowed_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowPlainLogin");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("IPv4 loopback") << "127.0.0.1" << false << true;
    QTest::newRow("elsewhere in 127/8") << "127.3.2.1" << false << true;
    QTest::newRow("IPv6 loopback") << "::1" << false << true;
    QTest::newRow("remote") << "192.0.2.10" << false << false;
    QTest::newRow("remote IPv6") << "2001:db8::25" << false << false;
    QTest::newRow("remote, allowed by the entry") << "192.0.2.10" << true << true;
}

void TestSmtpClient::logsInWithoutTlsOnlyWhereAllowed() {
    QFETCH(QString, peer);
    QFETCH(bool, allowPlainLogin);
    QFETCH(bool, allowed);
    QCOMPARE(mail::plainLoginAllowed(QHostAddress(peer), allowPlainLogin), allowed);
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
    // Together with the row "no session before recipient count" this fixes the order of the
    // checks: address format, then session, then number of recipients. Reordering them in the
    // client changes which message the user gets.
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
    // Separators and blanks alone yield no address, which counts as an empty list and not as a
    // format error.
    QTest::newRow("no recipient") << true << "s"
                                  << " ; , " << me << me << ""
                                  << "未指定发送地址!";
    // SMTP commands and headers end at a line break, so the text after it would become a command
    // of its own. The following two rows do the same for a header and for an attachment's header.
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
    // Only the address itself is limited to ASCII. A Chinese display name is fine, as the same
    // name in sendsToRealServer() shows.
    QTest::newRow("chinese in the recipient's address")
        << true << "s" << QString::fromUtf8("张三 <张三@loopback.test>") << me << me << ""
        << "邮件地址只能由英文字母、数字和符号组成!";
    QTest::newRow("chinese in the sender's address")
        << true << "s" << a << QString::fromUtf8("我@loopback.test") << me << ""
        << "邮件地址只能由英文字母、数字和符号组成!";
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
    QVERIFY(useGoodServer());
    if (connected)
        QVERIFY(connectAndWait(client, kHost, m_server->port, kUser, kPassword));
    // The file really exists under that name, line break included, so adding it succeeds and the
    // refusal comes from the check at sending.
    if (!attachmentName.isEmpty())
        QVERIFY(client.mail_add_attachment(writeFile(attachmentName, "x")));
    QCOMPARE(sendAndWait(client, subject, "body", to, "", "", from, replyTo), expected);
    // Without a session the second mail could not go out, so these rows end with the error text.
    if (!connected)
        return;
    QVERIFY(events("message").isEmpty());
    // Nothing of the refused mail is left over for the next one.
    QCOMPARE(sendAndWait(client, "next", "body", "a@loopback.test", "", "", "me@loopback.test", ""),
             QString());
    const QList<QJsonObject> messages = events("message");
    QCOMPARE(messages.size(), 1);
    // One part is the text alone: the attachment of the refused mail was dropped with it.
    QCOMPARE(messages.first()["parts"].toArray().size(), 1);
}

// The three bad paths are rejected one by one when added, and the mail still goes out with the one
// good file.
void TestSmtpClient::skipsUnreadableAttachments() {
    QVERIFY(useGoodServer());
    mail::SmtpClient client;
    QVERIFY(connectAndWait(client, kHost, m_server->port, kUser, kPassword));
    QVERIFY(!client.mail_add_attachment(QString()));
    QVERIFY(!client.mail_add_attachment(m_dir.filePath("no-such-file.txt")));
    QVERIFY(!client.mail_add_attachment(m_dir.path())); // a directory
    QVERIFY(client.mail_add_attachment(writeFile("kept.txt", "kept")));
    QCOMPARE(sendAndWait(client, "s", "b", "a@loopback.test", "", "", "me@loopback.test", ""),
             QString());
    // value(0) gives an empty object if no message arrived, so the test fails at the size
    // comparison instead of reading past the end of the list.
    const QJsonArray parts = events("message").value(0)["parts"].toArray();
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(1).toObject()["filename"].toString(), "kept.txt");
}

void TestSmtpClient::handlesMisbehavingServer_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("timeoutMs"); // 0: the client's own time-outs
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("commands");  // prefixes the server saw, in this order
    QTest::addColumn<QStringList>("neverSeen"); // prefixes the server must not see

    const QString tlsFailed = QString::fromUtf8("无法与SMTP服务器建立安全连接!");
    // The short time-out of 300 ms keeps the row quick; the client must give up without having
    // sent a greeting.
    QTest::newRow("silent after connect") << "silent" << 300 << false << "未连接到SMTP服务器!"
                                          << QStringList{} << QStringList{"EHLO", "HELO"};
    QTest::newRow("multi-line EHLO reply") << "multiline" << 0 << true << ""
                                           << QStringList{"EHLO ",
                                                          "AUTH LOGIN",
                                                          "<credentials>",
                                                          "MAIL FROM:<me@bad.test>",
                                                          "RCPT TO:<first@bad.test>",
                                                          "RCPT TO:<second@bad.test>",
                                                          "DATA",
                                                          "<message>"}
                                           << QStringList{"HELO"};
    // A refused login still ends politely with QUIT, and the later send finds no session.
    QTest::newRow("535 on login") << "badlogin" << 0 << false << "未连接到SMTP服务器!"
                                  << QStringList{"AUTH LOGIN", "<credentials>", "QUIT"}
                                  << QStringList{"MAIL", "HELO"};
    // One refused recipient stops the whole mail, although the first was accepted. RSET discards
    // the transaction, and the user sees the server's own explanation.
    QTest::newRow("550 at the second RCPT")
        << "rcpt550" << 0 << true << "5.1.1 <second@bad.test>: Recipient address rejected"
        << QStringList{"MAIL FROM:", "RCPT TO:<first@bad.test>", "RCPT TO:<second@bad.test>",
                       "RSET"}
        << QStringList{"DATA"};
    QTest::newRow("connection dropped during DATA")
        << "dropdata" << 0 << true << "网络出错!" << QStringList{"DATA", "<message>"}
        << QStringList{"RSET"};
    QTest::newRow("replies split across packets")
        << "split" << 0 << true << "" << QStringList{"EHLO", "AUTH LOGIN", "DATA", "<message>"}
        << QStringList{"RSET"};
    // A server that offers no login gets none: the account is ignored, and connecting still
    // succeeds.
    QTest::newRow("no AUTH offered")
        << "noauth" << 0 << true << "" << QStringList{"EHLO", "MAIL FROM:", "DATA", "<message>"}
        << QStringList{"AUTH", "HELO"};
    QTest::newRow("silent after MAIL FROM: RSET, session ends")
        << "silentmail" << 300 << true << "接收数据超时!" << QStringList{"MAIL FROM:", "RSET"}
        << QStringList{"RCPT"};
    // Text that arrives unencrypted behind the 220 must not pass for a reply received over TLS, so
    // the client breaks off before it sends any credentials.
    QTest::newRow("clear text after the 220 to STARTTLS")
        << "inject" << 0 << false << tlsFailed << QStringList{"EHLO", "STARTTLS"}
        << QStringList{"AUTH", "<credentials>", "MAIL"};
    // These replies do not end by themselves, so the client needs a limit. The "<closed after"
    // entry in the log shows that it hung up.
    QTest::newRow("endless multi-line reply")
        << "endless" << 0 << true << "网络出错!" << QStringList{"MAIL FROM:", "<closed after"}
        << QStringList{"RCPT"};
    QTest::newRow("endless reply line")
        << "longline" << 0 << true << "网络出错!" << QStringList{"MAIL FROM:", "<closed after"}
        << QStringList{"RCPT"};
}

void TestSmtpClient::handlesMisbehavingServer() {
    QFETCH(QString, mode);
    QFETCH(int, timeoutMs);
    QFETCH(bool, connects);
    QFETCH(QString, expected);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, neverSeen);

    QVERIFY(m_badServer->start("bad_server.py", {mode, commandLog()}));
    mail::SmtpClient client;
    // Rows with 0 keep the normal time-outs, so an error in them cannot come from a shortened
    // wait.
    if (timeoutMs > 0)
        client.setTimeouts(mail::SmtpTimeouts::all(timeoutMs));
    QCOMPARE(connectAndWait(client, kHost, m_badServer->port, "user", "password"), connects);
    // Sent even if connecting failed, because the failed rows expect their error text from this
    // call.
    QCOMPARE(sendAndWait(client, "s", "b", "first@bad.test;second@bad.test", "", "", "me@bad.test",
                         "me@bad.test"),
             expected);
    // Right after a time-out the session is gone: a late reply cannot answer the next command.
    if (timeoutMs > 0)
        QVERIFY(!client.isSessionOpen());

    // The server logs what it read a little after the client wrote it.
    QTRY_VERIFY2(inOrder(loggedCommands(commandLog()), commands),
                 qPrintable(loggedCommands(commandLog()).join(" | ")));
    // Taken after the expected commands have arrived. Checked earlier, a forbidden command could
    // be missing just because the server had not logged it yet.
    const QStringList seen = loggedCommands(commandLog());
    for (const QString &prefix : neverSeen)
        for (const QString &line : seen)
            QVERIFY2(!line.startsWith(prefix), qPrintable(seen.join(" | ")));
}

// The delay is text because it is handed to the script as an argument.
void TestSmtpClient::waitsForLateFinalReply_data() {
    QTest::addColumn<QString>("seconds");
    QTest::newRow("after 3 s") << "3";
    QTest::newRow("after 30 s") << "30";
}

void TestSmtpClient::waitsForLateFinalReply() {
    QFETCH(QString, seconds);
    QVERIFY(m_badServer->start("bad_server.py", {"slowdata", commandLog(), seconds}));
    mail::SmtpClient client; // the client's own time-outs: 10 minutes for this reply
    QVERIFY(connectAndWait(client, kHost, m_badServer->port, "user", "password"));
    // The test itself waits up to 120 seconds, well beyond the longest delay of 30, so the
    // patience of the client decides the outcome.
    QCOMPARE(sendAndWait(client, "s", "b", "a@bad.test", "", "", "me@bad.test", "", 120000),
             QString());
    QVERIFY(client.isSessionOpen());
}

void TestSmtpClient::cancelEndsSessionWithQuit() {
    QVERIFY(m_badServer->start("bad_server.py", {"silentmail", commandLog()}));
    mail::SmtpClient client;
    QVERIFY(connectAndWait(client, kHost, m_badServer->port, "user", "password"));
    // The spy has to exist before the send begins, or it could miss the signal.
    QSignalSpy sent(&client, &mail::SmtpClient::sendFinished);
    client.mail_send("s", "b", "a@bad.test", "", "", "me@bad.test", "");
    // In this mode MAIL FROM gets no answer, so once the server has logged it the client is
    // waiting for a reply. Cancelling before that would test a different state.
    QTRY_VERIFY(loggedCommands(commandLog()).contains("MAIL FROM:<me@bad.test>"));
    client.cancel();
    QCOMPARE(sent.size(), 1); // at once, not after a time-out
    QCOMPARE(sent.first().first().toString(), mail::SmtpClient::cancelledText());
    QVERIFY(!client.isBusy());
    QVERIFY(!client.isSessionOpen());
    // QUIT must be the last line, so nothing more of the mail followed it. The log is read again
    // until the server has written it; for an empty log value(-1) gives an empty string.
    QTRY_COMPARE(loggedCommands(commandLog()).value(loggedCommands(commandLog()).size() - 1),
                 QStringLiteral("QUIT"));
}

// Connects twice with the same client object. The server must see the old session end before the
// greeting of the new one.
void TestSmtpClient::reconnectingEndsSessionFirst() {
    QVERIFY(m_badServer->start("bad_server.py", {"noauth", commandLog()}));
    mail::SmtpClient client;
    QVERIFY(connectAndWait(client, kHost, m_badServer->port)); // no account: HELO only
    QVERIFY(connectAndWait(client, kHost, m_badServer->port, "user", "password"));
    QCOMPARE(sendAndWait(client, "s", "b", "a@bad.test", "", "", "me@bad.test", ""), QString());
    const QStringList seen = loggedCommands(commandLog());
    // HELO belongs to the connection without an account and EHLO to the one with an account, which
    // makes the two sessions distinguishable in a single log.
    QVERIFY2(inOrder(seen, {"HELO", "QUIT", "EHLO", "MAIL FROM:"}), qPrintable(seen.join(" | ")));
    // Exactly one QUIT: the first session was ended once, and the second is still open after its
    // mail.
    QCOMPARE(seen.filter("QUIT").size(), 1);
}

// Runs with a QCoreApplication, which supplies the event loop for sockets and processes without
// needing a display.
QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
