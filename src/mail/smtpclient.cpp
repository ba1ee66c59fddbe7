/*
 * Runs an SMTP session as a chain of callbacks: each command is sent with a handler that looks at
 * the reply code and starts the next step. Connecting goes from the greeting through EHLO, an
 * optional TLS upgrade and the login to connectFinished; sending goes from MAIL FROM through the
 * recipients and DATA to sendFinished. m_operation tells which of the two is running,
 * m_sessionOpen whether mail can be sent, and m_inData whether the server is reading message text
 * instead of commands. A mail needs a finished connect first, and its attachments have to be added
 * before mail_send. Failures and cancels reach the same finishing methods as success, which reset
 * the state before they emit the result.
 */
#include "mail/smtpclient.h"

#include "text/encoding.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>

namespace mail {

namespace {

const QString kNotConnected = QStringLiteral("未连接到SMTP服务器!");
const QString kNoRecipient = QStringLiteral("未指定发送地址!");
const QString kBadRecipient = QStringLiteral("目的邮件地址格式错误!");
const QString kBadSender = QStringLiteral("发信人邮件地址格式错误!");
const QString kBadReplyTo = QStringLiteral("回复邮件地址格式错误!");
const QString kWriteFailed = SmtpConnection::writeFailedText();
const QString kHeaderFailed = QStringLiteral("发送邮件头失败!");
const QString kBodyFailed = QStringLiteral("发送邮件内容失败!");
const QString kAttachmentFailed = QStringLiteral("发送附件数据失败!");
// This text, kNetworkError and kCancelled are also compared with the reason of a failure, so they
// steer the clean-up as well as inform the user.
const QString kTimeout = SmtpConnection::timeoutText();
const QString kNetworkError = SmtpConnection::networkErrorText();
// A line break in these would let the text smuggle in SMTP commands or header lines.
const QString kBrokenAddress = QStringLiteral("邮件地址中不能含有回车或换行符!");
const QString kBrokenSubject = QStringLiteral("邮件主题中不能含有回车或换行符!");
const QString kBrokenFileName = QStringLiteral("附件文件名中不能含有回车或换行符!");
// Raw 8-bit bytes in an envelope address are refused by servers without SMTPUTF8.
const QString kNonAsciiAddress = QStringLiteral("邮件地址只能由英文字母、数字和符号组成!");
const QString kTlsFailed = QStringLiteral("无法与SMTP服务器建立安全连接!");
const QString kPlainLoginRefused =
    QStringLiteral("SMTP服务器未提供加密连接，为保护密码已停止登录!");
const QString kCancelled = QStringLiteral("已取消发送。");

// The message goes to the socket in pieces, so its buffer stays small and progress is visible.
constexpr qsizetype kChunk = 64 * 1024;
// pumpMessage stops adding pieces once this much is waiting in the socket. As the check comes
// before each piece, the buffer can exceed the mark by less than one kChunk.
constexpr qint64 kHighWater = 256 * 1024;

bool hasLineBreak(const QString &text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Testing UTF-16 units is enough, since both halves of a surrogate pair lie far above 0x80.
bool isAscii(const QString &text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// EHLO and HELO need an argument, so an unknown host name is replaced by "localhost".
QByteArray localHostName() {
    const QByteArray name = QHostInfo::localHostName().toLatin1();
    return name.isEmpty() ? QByteArray("localhost") : name;
}

// The words of a capability line after its code, upper-cased.
QList<QByteArray> capabilityWords(const QByteArray &line) {
    // The first four bytes are the code and its separator: "250-auth login  plain" becomes AUTH,
    // LOGIN, PLAIN.
    return line.mid(4).trimmed().toUpper().simplified().split(' ');
}

// Compares the whole first word, so a keyword that merely begins the same way or stands later in
// the line does not count.
bool offers(const QList<QByteArray> &lines, const QByteArray &keyword) {
    for (const QByteArray &line : lines)
        if (capabilityWords(line).value(0) == keyword)
            return true;
    return false;
}

// Framing has no text of its own and falls through to the general write error.
QString segmentFailure(MessageSegment::Kind kind) {
    switch (kind) {
    case MessageSegment::Header:
        return kHeaderFailed;
    case MessageSegment::Body:
        return kBodyFailed;
    case MessageSegment::Attachment:
        return kAttachmentFailed;
    case MessageSegment::Framing:
        break;
    }
    return kWriteFailed;
}

SmtpClient *g_instance = nullptr;

void destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

} // namespace

// On a loopback address the password does not leave this machine, so it may go unencrypted without
// the setting.
bool plainLoginAllowed(const QHostAddress &peer, bool allowPlainLogin) {
    return allowPlainLogin || peer.isLoopback();
}

SmtpClient::SmtpClient(QObject *parent) : QObject(parent) {
    m_wire.setFallback([this](const QString &reason) { onFailure(reason); });
    connect(&m_wire, &SmtpConnection::lost, this, &SmtpClient::onConnectionLost);
    connect(&m_wire, &SmtpConnection::flooded, this, &SmtpClient::onFlooded);
    // bytesWritten also fires for plain command lines, so pumpMessage itself checks whether
    // message text is due.
    connect(&m_wire, &SmtpConnection::bytesWritten, this, &SmtpClient::pumpMessage);
}

// In the middle of DATA the server would take QUIT for a line of the message, so it is held back
// then.
SmtpClient::~SmtpClient() {
    // The program is ending: say goodbye without waiting for the answer.
    m_wire.close(m_sessionOpen && !m_inData);
}

SmtpClient &SmtpClient::instance() {
    if (!g_instance) {
        // The object gets no parent; destroyInstance owns its end.
        g_instance = new SmtpClient;
        // NOTE: a socket must not outlive the application object, so the session ends with it.
        qAddPostRoutine(destroyInstance);
    }
    return *g_instance;
}

QString SmtpClient::cancelledText() {
    return kCancelled;
}

// Both parts are needed: the flag says that the connect sequence was completed, the wire that the
// connection still stands.
bool SmtpClient::isSessionOpen() const {
    return m_sessionOpen && m_wire.isConnected();
}

// ---- Connecting ----

void SmtpClient::mail_connect(const QString &host, quint16 port, const QString &user,
                              const QString &password, const SessionSecurity &security) {
    // The running operation is cancelled before the members below are overwritten, because its
    // clean-up still works on them.
    if (isBusy())
        cancel();
    m_operation = Operation::Connecting;
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    m_security = security;
    // The reason of a failed connect is kept for startSend to report later, so each new attempt
    // has to begin without the old one.
    m_connectFailure.clear();
    emit stageChanged(Stage::Connecting);
    if (!isSessionOpen()) {
        retireSocket(false);
        openConnection();
        return;
    }
    // The open session ends first; whatever it answers, the new connection follows.
    m_sessionOpen = false;
    // Captures only this, so host, port and security are read from the members set above when the
    // new connection is opened.
    const auto next = [this] {
        retireSocket(false);
        openConnection();
    };
    command(
        "QUIT", m_timeouts.other, [next](const Reply &) { next(); },
        [next](const QString &) { next(); });
}

void SmtpClient::openConnection() {
    // Until onGreeting sets this, failConnect closes the socket without QUIT.
    m_greeted = false;
    // Until the greeting can come, a failure means the server was not reached, or, with TLS
    // from the first byte, could not prove who it is.
    m_wire.setFailureHandler([this](const QString &reason) {
        // A server that was reached but failed before its greeting points to the TLS handshake. A
        // cancel is left out, as it says nothing about the server.
        if (m_security.implicitTls && m_wire.reached() && reason != kCancelled)
            m_connectFailure = kTlsFailed;
        failConnect(reason);
    });
    m_wire.open(
        m_host, m_port, m_security.implicitTls, m_security.caFiles, m_timeouts.connect, [this] {
            m_wire.await(m_timeouts.greeting, [this](const Reply &reply) { onGreeting(reply); });
        });
}

void SmtpClient::onGreeting(const Reply &reply) {
    m_greeted = true;
    if (reply.code != 220)
        return failConnect(replyText(reply));
    // Without both user and password there is nothing to log in with, so the plain HELO greeting
    // is enough and the capabilities are not asked for.
    if (m_user.isEmpty() || m_password.isEmpty())
        return greet();
    command("EHLO " + localHostName(), m_timeouts.other, [this](const Reply &ehlo) {
        // A server that refuses EHLO lists no capabilities; the session then goes on with HELO and
        // without a login.
        if (ehlo.code != 250)
            return greet();
        // The upgrade comes before the login so that the credentials travel encrypted. A
        // connection that began with TLS must not ask for it again.
        if (!m_wire.isEncrypted() && offers(ehlo.lines, "STARTTLS"))
            return startTls();
        logIn(ehlo.lines);
    });
}

void SmtpClient::greet() {
    command("HELO " + localHostName(), m_timeouts.other, [this](const Reply &reply) {
        if (reply.code != 250)
            return failConnect(replyText(reply));
        finishConnect(true);
    });
}

// After the 220 the handshake runs, and a second EHLO inside TLS supplies the list that logIn
// works from.
void SmtpClient::startTls() {
    command("STARTTLS", m_timeouts.other, [this](const Reply &reply) {
        if (reply.code != 220) {
            m_connectFailure = kTlsFailed;
            return failConnect(replyText(reply));
        }
        // Anything sent in the clear after the 220 would be read as coming from inside TLS: a
        // man in the middle could answer for the server.
        if (m_wire.hasUnreadBytes()) {
            m_connectFailure = kTlsFailed;
            retireSocket(false);
            return finishConnect(false);
        }
        // Replaces the handler for the time of the handshake. The general one, failConnect, could
        // still send a QUIT, because the greeting has been received by now.
        m_wire.setFailureHandler([this](const QString &reason) {
            if (reason != kCancelled)
                m_connectFailure = kTlsFailed;
            retireSocket(false); // the peer is not who it claims to be: nothing more goes to it
            finishConnect(false);
        });
        m_wire.startTls(m_timeouts.connect, [this] {
            // The capabilities before the upgrade no longer count.
            command("EHLO " + localHostName(), m_timeouts.other, [this](const Reply &ehlo) {
                // Unlike the first EHLO, a refusal here ends the connect and does not fall back to
                // HELO.
                if (ehlo.code != 250)
                    return failConnect(replyText(ehlo));
                logIn(ehlo.lines);
            });
        });
    });
}

// Picks a login mechanism from the EHLO lines and runs it. LOGIN is preferred when both are
// offered; with neither, the session counts as open without a login.
void SmtpClient::logIn(const QList<QByteArray> &capabilities) {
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
    // Some servers announce the login in the older form "AUTH=LOGIN" as one word. It is looked for
    // only when there is no regular AUTH line.
    if (!hasAuth)
        for (const QByteArray &line : capabilities)
            if (capabilityWords(line).value(0) == "AUTH=LOGIN")
                login = true;
    if (!login && !plain)
        return finishConnect(true); // no mechanism we speak: carry on without logging in

    // This check has to stay ahead of every AUTH command, since LOGIN and PLAIN send the password
    // merely Base64-coded, which anyone on the line can decode.
    if (!m_wire.isEncrypted() &&
        !plainLoginAllowed(m_wire.peerAddress(), m_security.allowPlainLogin)) {
        m_connectFailure = kPlainLoginRefused;
        return failConnect(kPlainLoginRefused);
    }

    emit stageChanged(Stage::LoggingIn);
    // RFC 4616 and every current server read the credentials as UTF-8.
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    // Builds the handler for one step of the login: the expected code leads to the next step, any
    // other one ends the connect with the server's own text.
    const auto expect = [this](int code, std::function<void()> next) -> ReplyHandler {
        return [this, code, next](const Reply &reply) {
            if (reply.code != code)
                return failConnect(replyText(reply));
            next();
        };
    };
    const auto done = [this] { finishConnect(true); };
    if (login) {
        // LOGIN asks twice with 334, first for the user and then for the password, and confirms
        // with 235. The lambdas copy both values because they run after logIn has returned.
        command("AUTH LOGIN", m_timeouts.other, expect(334, [=, this] {
                    command(user.toBase64(), m_timeouts.other, expect(334, [=, this] {
                                command(password.toBase64(), m_timeouts.other, expect(235, done));
                            }));
                }));
        return;
    }
    // PLAIN sends an empty authorization identity, the user and the password in one answer,
    // separated by zero bytes. User "bob" with password "pw" makes 7 bytes, or 12 characters in
    // Base64.
    const QByteArray response = '\0' + user + '\0' + password;
    command("AUTH PLAIN", m_timeouts.other, expect(334, [=, this] {
                command(response.toBase64(), m_timeouts.other, expect(235, done));
            }));
}

// The state is complete before the signal goes out, so a slot may call mail_send at once and
// startSend finds the session open.
void SmtpClient::finishConnect(bool ok) {
    m_wire.settle();
    m_sessionOpen = ok;
    m_operation = Operation::None;
    emit connectFinished(ok);
}

void SmtpClient::failConnect(const QString &reason) {
    // A server that answered in step hears QUIT; after a lost reply or a broken line it does not.
    retireSocket(m_greeted && reason != kTimeout && reason != kNetworkError);
    finishConnect(false);
}

// ---- Sending ----

bool SmtpClient::mail_add_attachment(const QString &path) {
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file cut short while being read is refused: 1000 bytes expected and 900 read returns
    // false. A reported size of 0 is not compared, since some readable files have no size of their
    // own.
    const qint64 expected = file.size();
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError || (expected > 0 && content.size() != expected))
        return false;
    // The content is held in memory from here on, so later changes to the file do not reach the
    // mail.
    m_attachments.append({QFileInfo(path).fileName(), content});
    return true;
}

void SmtpClient::mail_send(const QString &subject, const QString &body, const QString &to,
                           const QString &cc, const QString &bcc, const QString &from,
                           const QString &replyTo) {
    if (isBusy())
        cancel();
    // startSend copies the attachments into the message before the list is cleared. The list is
    // also cleared after a refusal, so a new attempt has to add them again.
    const QString refused = startSend(subject, body, to, cc, bcc, from, replyTo);
    m_attachments.clear();
    if (refused.isEmpty())
        return;
    // Callers always hear the result after the call returns, as for a real exchange.
    QMetaObject::invokeMethod(
        this, [this, refused] { emit sendFinished(refused); }, Qt::QueuedConnection);
}

// Checks everything first and touches the sending state only after the last check. Returns the
// refusal text, or an empty string once MAIL FROM is on its way and sendFinished will bring the
// result.
QString SmtpClient::startSend(const QString &subject, const QString &body, const QString &to,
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
    // The pointers refer to the lists inside the optionals, which are known to hold a value here
    // and outlive the loop.
    for (const QList<MailAddress> *list :
         {&*toList, &*ccList, &*bccList, &*fromList, &*replyToList}) {
        for (const MailAddress &a : *list) {
            if (hasLineBreak(a.name) || hasLineBreak(a.address))
                return kBrokenAddress;
            // Only the address has to be ASCII; a display name may hold other characters, since
            // the header encodes it.
            if (!isAscii(a.address))
                return kNonAsciiAddress;
        }
    }
    if (hasLineBreak(subject))
        return kBrokenSubject;
    for (const MailAttachment &attachment : m_attachments)
        if (hasLineBreak(attachment.fileName))
            return kBrokenFileName;

    // The reason of the failed connect tells the user more than the general text, so it goes first
    // when there is one.
    if (!isSessionOpen())
        return m_connectFailure.isEmpty() ? kNotConnected : m_connectFailure;
    // One address in any of the three lists is enough, so a mail with only blind copies passes.
    if (toList->isEmpty() && ccList->isEmpty() && bccList->isEmpty())
        return kNoRecipient;

    MailMessage message;
    message.to = *toList;
    message.cc = *ccList;
    // Just the first address of the sender field is used; further ones are dropped.
    if (!fromList->isEmpty())
        message.from = fromList->first();
    if (!replyToList->isEmpty())
        message.replyTo = replyToList->first();
    message.subject = subject;
    message.body = body;
    message.attachments = m_attachments;
    message.date = QDateTime::currentDateTime();

    m_segments = buildMessage(message);
    m_segment = m_segmentOffset = 0;
    m_handedOver = 0;
    // The sum of all segments is the 100 percent of the progress display; the closing dot is not
    // part of it.
    m_messageSize = 0;
    for (const MessageSegment &segment : m_segments)
        m_messageSize += segment.bytes.size();
    m_recipients.clear();
    // Blind-copy addresses enter the envelope here but are not put into the message, so the other
    // recipients do not see them. toLatin1 loses nothing, as the addresses were checked to be
    // ASCII.
    for (const QList<MailAddress> *list : {&*toList, &*ccList, &*bccList})
        for (const MailAddress &recipient : *list)
            m_recipients.append(recipient.address.toLatin1());
    m_nextRecipient = 0;
    // No percentage equals -1, so the first one worked out in pumpMessage is reported whatever it
    // is.
    m_percent = -1;

    m_operation = Operation::Sending;
    emit stageChanged(Stage::Sending);
    emit sendProgress(0);
    // Without a sender the command becomes "MAIL FROM:<>", the empty return path.
    const QByteArray sender = message.from ? message.from->address.toLatin1() : QByteArray();
    command("MAIL FROM:<" + sender + ">", m_timeouts.mailFrom, [this](const Reply &reply) {
        if (reply.code != 250)
            return refuseSend(replyText(reply));
        sendNextRecipient();
    });
    return QString();
}

// Sends one RCPT per call and is called again by its own reply handler; when the list is used up
// it goes on to DATA. A single refused recipient ends the whole mail, so no one gets it.
void SmtpClient::sendNextRecipient() {
    if (m_nextRecipient < m_recipients.size()) {
        const QByteArray recipient = m_recipients.at(m_nextRecipient++);
        command("RCPT TO:<" + recipient + ">", m_timeouts.recipient, [this](const Reply &reply) {
            if (reply.code != 250)
                return refuseSend(replyText(reply));
            sendNextRecipient();
        });
        return;
    }
    command("DATA", m_timeouts.dataStart, [this](const Reply &reply) {
        if (reply.code != 354)
            return refuseSend(replyText(reply));
        // Has to be set before pumpMessage is called below, which returns at once without it.
        m_inData = true;
        m_wire.setFailureHandler([this](const QString &reason) {
            // Half a message is on the wire: no command can follow it.
            retireSocket(false);
            if (reason == kCancelled)
                return finishSend(reason);
            // m_segment is the segment being handed to the socket and so names the error. Past the
            // last segment there is none to look at, hence the bounds check.
            const MessageSegment::Kind kind = m_segment < m_segments.size()
                                                  ? m_segments.at(m_segment).kind
                                                  : MessageSegment::Framing;
            finishSend(segmentFailure(kind));
        });
        m_wire.startDeadline(m_timeouts.dataBlock);
        pumpMessage();
    });
}

// Hands the message over piece by piece. It is called once after the 354 and then after each
// bytesWritten, going on from m_segment and m_segmentOffset, and sends the closing dot when all is
// out.
void SmtpClient::pumpMessage() {
    // While a reply is awaited nothing may be written; this also keeps a late bytesWritten from
    // sending the closing dot twice.
    if (m_operation != Operation::Sending || !m_inData || m_wire.awaitingReply() ||
        !m_wire.hasSocket())
        return;
    m_wire.startDeadline(m_timeouts.dataBlock); // the connection took some of the message
    const auto pending = [this] { return m_wire.pendingBytes(); };
    while (m_segment < m_segments.size() && pending() < kHighWater) {
        const QByteArray &bytes = m_segments.at(m_segment).bytes;
        const QByteArray piece = bytes.mid(m_segmentOffset, kChunk);
        // A failure leads to finishSend, which clears m_segments, and bytes refers into that list,
        // so the method must be left at once.
        if (!piece.isEmpty() && !m_wire.writeRaw(piece))
            return m_wire.fail(kWriteFailed);
        m_handedOver += piece.size();
        m_segmentOffset += piece.size();
        // An empty segment gives an empty piece, writes nothing and is stepped over here, so the
        // loop cannot get stuck on it.
        if (m_segmentOffset >= bytes.size()) {
            ++m_segment;
            m_segmentOffset = 0;
        }
    }
    // Bytes still waiting in the socket do not count as delivered. With 200000 handed over, 50000
    // pending and a size of 300000, the result is 150000 * 100 / 300000 = 50.
    const qint64 delivered = std::max<qint64>(0, m_handedOver - pending());
    const int percent = m_messageSize > 0 ? int(delivered * 100 / m_messageSize) : 100;
    if (percent != m_percent) {
        m_percent = percent;
        emit sendProgress(percent);
    }
    // The dot waits until the buffer is empty, so the dataEnd timeout covers the server's answer
    // and not the rest of the transfer. The next bytesWritten comes back here.
    if (m_segment < m_segments.size() || pending() > 0)
        return;
    command("\r\n.", m_timeouts.dataEnd, [this](const Reply &reply) {
        // Any reply to the dot ends the message text, so the RSET after a refusal is read as a
        // command again.
        m_inData = false;
        if (reply.code != 250)
            return refuseSend(replyText(reply));
        finishSend(QString());
    });
}

// RSET drops the half-made mail on the server while the session stays open for the next one.
void SmtpClient::refuseSend(const QString &error) {
    m_inData = false;
    // The server's refusal stays the result, whatever RSET brings.
    command(
        "RSET", m_timeouts.other, [this, error](const Reply &) { finishSend(error); },
        [this, error](const QString &) {
            retireSocket(false);
            finishSend(error);
        });
}

void SmtpClient::failSend(const QString &reason) {
    // Has to be worked out before m_inData is cleared. It is true outside DATA, and also when the
    // whole message has been handed over and only the final answer is outstanding.
    const bool awaitingReply = !m_inData || m_segment >= m_segments.size();
    m_inData = false;
    if (reason == kTimeout && awaitingReply && isSessionOpen()) {
        // The session is still there: reset it, then leave it, since a late reply could be
        // taken for the answer to the next command.
        command(
            "RSET", m_timeouts.other,
            [this](const Reply &) {
                retireSocket(true);
                finishSend(kTimeout);
            },
            [this](const QString &) {
                retireSocket(false);
                finishSend(kTimeout);
            });
        return;
    }
    // After a cancel the server still hears QUIT if the session stands; for other reasons the
    // socket is closed without it.
    retireSocket(reason == kCancelled && isSessionOpen());
    finishSend(reason);
}

// Everything is reset before the signal, so a slot can start the next mail directly. An empty
// error means that the server accepted the message.
void SmtpClient::finishSend(const QString &error) {
    m_wire.settle();
    m_inData = false;
    m_segments.clear();
    m_recipients.clear();
    m_operation = Operation::None;
    emit sendFinished(error);
}

void SmtpClient::cancel() {
    if (!isBusy())
        return;
    // A cancel takes the path of a failure, so the handler in force at this step does its own
    // clean-up and reports the result.
    m_wire.fail(kCancelled);
}

// ---- The wire ----

void SmtpClient::command(const QByteArray &line, int timeoutMs, ReplyHandler onReply,
                         SmtpConnection::FailureHandler onFailure) {
    m_wire.command(line, timeoutMs, std::move(onReply), std::move(onFailure));
}

// Without a running operation there is no result to report, and the failure is dropped.
void SmtpClient::onFailure(const QString &reason) {
    if (m_operation == Operation::Connecting)
        failConnect(reason);
    else if (m_operation == Operation::Sending)
        failSend(reason);
}

void SmtpClient::onConnectionLost() {
    // Cleared before the failure is raised, so that failSend sees a closed session and tries
    // neither RSET nor QUIT on it.
    m_sessionOpen = false;
    if (isBusy())
        m_wire.fail(kNetworkError);
}

// A flood during an operation is reported as a network error. In an idle session no caller is
// waiting, so the socket is just given up.
void SmtpClient::onFlooded() {
    if (isBusy())
        m_wire.fail(kNetworkError);
    else
        retireSocket(false);
}

// Clearing the flag here means that no way of giving up the socket leaves a session that looks
// open.
void SmtpClient::retireSocket(bool sayQuit) {
    m_sessionOpen = false;
    m_wire.retire(sayQuit, m_timeouts.other);
}

// Shows the last line that has text after its code: "550-Mailbox" and "550 unavailable" give
// "unavailable". If no line has any, all of them are shown with their codes.
QString SmtpClient::replyText(const Reply &reply) {
    auto decode = [](const QByteArray &bytes) {
        // UTF-8 is tested first because its byte patterns are strict and GBK text seldom fits
        // them, whereas GBK would accept much UTF-8 and show wrong characters.
        return text::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : text::decodeGbk(bytes);
    };
    for (qsizetype i = reply.lines.size() - 1; i >= 0; --i)
        if (reply.lines.at(i).size() > 4)
            return decode(reply.lines.at(i).mid(4));
    return decode(reply.lines.join("\r\n"));
}

} // namespace mail
