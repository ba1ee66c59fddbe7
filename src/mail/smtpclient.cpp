#include "mail/smtpclient.h"

#include "text/encoding.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>

namespace mail {

namespace {

const QString kNotConnected = QStringLiteral("未连接到SMTP服务器!");
const QString kNoRecipient = QStringLiteral("未指定发送地址!");
const QString kBadRecipient = QStringLiteral("目的邮件地址格式错误!");
const QString kBadSender = QStringLiteral("发信人邮件地址格式错误!");
const QString kBadReplyTo = QStringLiteral("回复邮件地址格式错误!");
const QString kWriteFailed = QStringLiteral("发送数据失败!");
const QString kHeaderFailed = QStringLiteral("发送邮件头失败!");
const QString kBodyFailed = QStringLiteral("发送邮件内容失败!");
const QString kAttachmentFailed = QStringLiteral("发送附件数据失败!");
const QString kTimeout = QStringLiteral("接收数据超时!");
const QString kNetworkError = QStringLiteral("网络出错!");
// A line break in these would let the text smuggle in SMTP commands or header lines.
const QString kBrokenAddress = QStringLiteral("邮件地址中不能含有回车或换行符!");
const QString kBrokenSubject = QStringLiteral("邮件主题中不能含有回车或换行符!");
const QString kBrokenFileName = QStringLiteral("附件文件名中不能含有回车或换行符!");
const QString kTlsFailed = QStringLiteral("无法与SMTP服务器建立安全连接!");

// The TCP connection attempt has no reply time-out of its own; this only bounds a dead route.
constexpr int kConnectTimeoutMs = 30000;

bool hasLineBreak(const QString &text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool hasLineBreak(const QList<MailAddress> &list) {
    for (const MailAddress &a : list)
        if (hasLineBreak(a.name) || hasLineBreak(a.address))
            return true;
    return false;
}

QByteArray localHostName() {
    const QByteArray name = QHostInfo::localHostName().toLatin1();
    return name.isEmpty() ? QByteArray("localhost") : name;
}

// The words of a capability line after its code, upper-cased.
QList<QByteArray> capabilityWords(const QByteArray &line) {
    return line.mid(4).trimmed().toUpper().simplified().split(' ');
}

bool offers(const QList<QByteArray> &lines, const QByteArray &keyword) {
    for (const QByteArray &line : lines)
        if (capabilityWords(line).value(0) == keyword)
            return true;
    return false;
}

SmtpClient *g_instance = nullptr;

void destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

} // namespace

SmtpClient::SmtpClient() = default;

SmtpClient::~SmtpClient() {
    end_session();
}

SmtpClient &SmtpClient::instance() {
    if (!g_instance) {
        g_instance = new SmtpClient;
        // NOTE: a socket must not outlive the application object, so the session ends with it.
        qAddPostRoutine(destroyInstance);
    }
    return *g_instance;
}

bool SmtpClient::isSessionOpen() const {
    return m_sessionOpen && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void SmtpClient::addCaCertificates(const QList<QSslCertificate> &certificates) {
    m_extraCas += certificates;
}

void SmtpClient::end_session() {
    // After a lost reply the peer is out of step; a QUIT would only wait out another time-out.
    if (m_socket && !m_stalled && m_socket->state() == QAbstractSocket::ConnectedState) {
        if (sendCommand("QUIT"))
            readReply(); // 221 expected; the connection closes whatever it says
    }
    dropConnection();
}

void SmtpClient::dropConnection() {
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_received.clear();
    m_sessionOpen = false;
    m_stalled = false;
}

bool SmtpClient::mail_connect(const QString &host, quint16 port, const QString &user,
                              const QString &password, int timeoutMs) {
    end_session();
    m_connectFailure.clear();
    m_timeoutMs = timeoutMs;
    m_sessionOpen = openSession(host, port, user, password);
    if (!m_sessionOpen)
        end_session();
    return m_sessionOpen;
}

bool SmtpClient::openSession(const QString &host, quint16 port, const QString &user,
                             const QString &password) {
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!m_extraCas.isEmpty())
        tls.addCaCertificates(m_extraCas);
    m_socket->setSslConfiguration(tls);
    m_socket->connectToHost(host, port);
    if (!m_socket->waitForConnected(kConnectTimeoutMs))
        return false;
    if (!expect(220).isEmpty())
        return false;

    bool greeted = false;
    if (!user.isEmpty() && !password.isEmpty()) {
        if (!sendCommand("EHLO " + localHostName()))
            return false;
        Reply reply = readReply();
        if (!reply.failure.isEmpty())
            return false;
        if (reply.code == 250) {
            greeted = true;
            if (offers(reply.lines, "STARTTLS")) {
                if (!upgradeToTls())
                    return false;
                // The capabilities before the upgrade no longer count.
                if (!sendCommand("EHLO " + localHostName()))
                    return false;
                reply = readReply();
                if (!reply.failure.isEmpty() || reply.code != 250)
                    return false;
            }
            if (!logIn(reply.lines, user, password))
                return false;
        }
    }
    if (!greeted) {
        if (!sendCommand("HELO " + localHostName()) || !expect(250).isEmpty())
            return false;
    }
    return true;
}

bool SmtpClient::upgradeToTls() {
    if (!sendCommand("STARTTLS") || !expect(220).isEmpty()) {
        m_connectFailure = kTlsFailed;
        return false;
    }
    m_socket->startClientEncryption();
    if (!m_socket->waitForEncrypted(m_timeoutMs)) {
        m_connectFailure = kTlsFailed;
        // The peer is not who it claims to be: no QUIT, nothing more goes to it.
        dropConnection();
        return false;
    }
    return true;
}

bool SmtpClient::logIn(const QList<QByteArray> &capabilities, const QString &user,
                       const QString &password) {
    bool hasAuth = false;
    bool login = false;
    bool plain = false;
    for (const QByteArray &line : capabilities) {
        const QList<QByteArray> words = capabilityWords(line);
        if (words.value(0) == "AUTH") {
            hasAuth = true;
            login = words.contains("LOGIN");
            plain = words.contains("PLAIN");
            break;
        }
    }
    if (!hasAuth)
        for (const QByteArray &line : capabilities)
            if (capabilityWords(line).value(0) == "AUTH=LOGIN")
                login = true;

    const QByteArray userBytes = text::encodeGbk(user);
    const QByteArray passwordBytes = text::encodeGbk(password);
    if (login) {
        return sendCommand("AUTH LOGIN") && expect(334).isEmpty() &&
               sendCommand(userBytes.toBase64()) && expect(334).isEmpty() &&
               sendCommand(passwordBytes.toBase64()) && expect(235).isEmpty();
    }
    if (plain) {
        const QByteArray response = '\0' + userBytes + '\0' + passwordBytes;
        return sendCommand("AUTH PLAIN") && expect(334).isEmpty() &&
               sendCommand(response.toBase64()) && expect(235).isEmpty();
    }
    return true; // no mechanism we speak: carry on without logging in
}

bool SmtpClient::mail_add_attachment(const QString &path) {
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 expected = file.size();
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError || (expected > 0 && content.size() != expected))
        return false;
    m_attachments.append({QFileInfo(path).fileName(), content});
    return true;
}

QString SmtpClient::mail_send(const QString &subject, const QString &body, const QString &to,
                              const QString &cc, const QString &bcc, const QString &from,
                              const QString &replyTo) {
    const QString result = deliver(subject, body, to, cc, bcc, from, replyTo);
    m_attachments.clear();
    return result;
}

QString SmtpClient::deliver(const QString &subject, const QString &body, const QString &to,
                            const QString &cc, const QString &bcc, const QString &from,
                            const QString &replyTo) {
    const auto toList = parseAddressList(to);
    const auto ccList = parseAddressList(cc);
    const auto bccList = parseAddressList(bcc);
    if (!toList || !ccList || !bccList)
        return kBadRecipient;
    const auto fromList = parseAddressList(from);
    if (!fromList)
        return kBadSender;
    const auto replyToList = parseAddressList(replyTo);
    if (!replyToList)
        return kBadReplyTo;
    if (hasLineBreak(*toList) || hasLineBreak(*ccList) || hasLineBreak(*bccList) ||
        hasLineBreak(*fromList) || hasLineBreak(*replyToList))
        return kBrokenAddress;
    if (hasLineBreak(subject))
        return kBrokenSubject;
    for (const MailAttachment &attachment : m_attachments)
        if (hasLineBreak(attachment.fileName))
            return kBrokenFileName;

    if (!isSessionOpen())
        return m_connectFailure.isEmpty() ? kNotConnected : m_connectFailure;
    if (toList->isEmpty() && ccList->isEmpty() && bccList->isEmpty())
        return kNoRecipient;

    MailMessage message;
    message.to = *toList;
    message.cc = *ccList;
    if (!fromList->isEmpty())
        message.from = fromList->first();
    if (!replyToList->isEmpty())
        message.replyTo = replyToList->first();
    message.subject = subject;
    message.body = body;
    message.attachments = m_attachments;
    message.date = QDateTime::currentDateTime();

    auto exchange = [&]() -> QString {
        const QByteArray sender = message.from ? text::encodeGbk(message.from->address) : "";
        if (!sendCommand("MAIL FROM:<" + sender + ">"))
            return kWriteFailed;
        if (QString error = expect(250); !error.isEmpty())
            return error;
        for (const QList<MailAddress> *list : {&*toList, &*ccList, &*bccList}) {
            for (const MailAddress &recipient : *list) {
                if (!sendCommand("RCPT TO:<" + text::encodeGbk(recipient.address) + ">"))
                    return kWriteFailed;
                if (QString error = expect(250); !error.isEmpty())
                    return error;
            }
        }
        if (!sendCommand("DATA"))
            return kWriteFailed;
        if (QString error = expect(354); !error.isEmpty())
            return error;
        for (const MessageSegment &segment : buildMessage(message)) {
            if (writeAll(segment.bytes))
                continue;
            switch (segment.kind) {
            case MessageSegment::Header:
                return kHeaderFailed;
            case MessageSegment::Body:
                return kBodyFailed;
            case MessageSegment::Attachment:
                return kAttachmentFailed;
            case MessageSegment::Framing:
                return kWriteFailed;
            }
        }
        if (!writeAll("\r\n.\r\n"))
            return kWriteFailed;
        return expect(250);
    };

    const QString error = exchange();
    if (error.isEmpty())
        return error;
    if (error == kTimeout || error == kNetworkError) {
        // A late reply would be taken for the answer to the next command: the session cannot be
        // trusted any more.
        dropConnection();
    } else if (sendCommand("RSET")) {
        readReply();
    }
    return error;
}

bool SmtpClient::writeAll(const QByteArray &bytes) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_socket->write(bytes) != bytes.size())
        return false;
    while (m_socket->bytesToWrite() > 0 || m_socket->encryptedBytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(m_timeoutMs))
            return false;
    }
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool SmtpClient::sendCommand(const QByteArray &command) {
    return writeAll(command + "\r\n");
}

SmtpClient::Reply SmtpClient::readReply() {
    Reply reply;
    if (!m_socket) {
        reply.failure = kNetworkError;
        return reply;
    }
    for (;;) {
        qsizetype start = 0;
        for (qsizetype end; (end = m_received.indexOf('\n', start)) >= 0; start = end + 1) {
            QByteArray line = m_received.mid(start, end - start);
            if (line.endsWith('\r'))
                line.chop(1);
            reply.lines.append(line);
            // The last line of a reply has a blank (or nothing) after its code.
            if (line.size() == 3 || (line.size() > 3 && line.at(3) == ' ')) {
                m_received.remove(0, end + 1);
                bool ok = false;
                reply.code = reply.lines.first().left(3).toInt(&ok);
                if (!ok)
                    reply.code = 0;
                return reply;
            }
        }
        reply.lines.clear();
        if (m_socket->bytesAvailable() > 0) {
            m_received += m_socket->readAll();
            continue;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_stalled = true;
            reply.failure = kNetworkError;
            return reply;
        }
        if (!m_socket->waitForReadyRead(m_timeoutMs)) {
            if (m_socket->bytesAvailable() > 0)
                continue;
            m_stalled = true;
            reply.failure = m_socket->state() == QAbstractSocket::ConnectedState &&
                                    m_socket->error() == QAbstractSocket::SocketTimeoutError
                                ? kTimeout
                                : kNetworkError;
            return reply;
        }
    }
}

QString SmtpClient::expect(int code) {
    const Reply reply = readReply();
    if (!reply.failure.isEmpty())
        return reply.failure;
    return reply.code == code ? QString() : replyText(reply);
}

QString SmtpClient::replyText(const Reply &reply) {
    auto decode = [](const QByteArray &bytes) {
        return text::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : text::decodeGbk(bytes);
    };
    for (qsizetype i = reply.lines.size() - 1; i >= 0; --i)
        if (reply.lines.at(i).size() > 4)
            return decode(reply.lines.at(i).mid(4));
    return decode(reply.lines.join("\r\n"));
}

} // namespace mail
