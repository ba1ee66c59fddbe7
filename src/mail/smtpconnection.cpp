/*
 * Carries one SMTP dialogue over a socket, one awaited step at a time. command() writes a line,
 * and await() stores the step's handlers and starts the deadline. Bytes then pass from
 * onReadyRead() through m_received and m_replyLines to deliverReplies(), which hands a whole reply
 * to the stored handler. A step ends with that reply, with fail() or with settle(); a broken
 * socket is reported by lost(), which does not itself end the step. open() must have made the
 * socket before startTls() is called.
 */
#include "mail/smtpconnection.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace mail {

namespace {

// RFC 5321 asks for 512 bytes per reply line; real servers sometimes send more.
constexpr qsizetype kMaxReplyLine = 4096;
// The hundredth line is still accepted; one more fails the step. Times kMaxReplyLine this gives
// 409600 bytes, the most unawaited text kept before flooded() is emitted.
constexpr int kMaxReplyLines = 100;
// Bounds what one read can bring in; replies are capped on top of that.
constexpr qint64 kReadBuffer = 64 * 1024;

} // namespace

QString SmtpConnection::timeoutText() {
    return QStringLiteral("接收数据超时!");
}

QString SmtpConnection::networkErrorText() {
    return QStringLiteral("网络出错!");
}

QString SmtpConnection::writeFailedText() {
    return QStringLiteral("发送数据失败!");
}

SmtpConnection::SmtpConnection(QObject *parent) : QObject(parent) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { fail(timeoutText()); });
}

SmtpConnection::~SmtpConnection() {
    if (m_socket) {
        // abort() can emit disconnected; with the connections cut first, it cannot reach
        // onSocketGone() on an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void SmtpConnection::open(const QString &host, quint16 port, bool implicitTls,
                          const QStringList &caFiles, int timeoutMs, std::function<void()> ready) {
    if (m_socket)
        retire(false, 0);
    m_socket = new QSslSocket(this);
    m_socket->setReadBufferSize(kReadBuffer);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    for (const QString &file : caFiles)
        tls.addCaCertificates(QSslCertificate::fromPath(file));
    m_socket->setSslConfiguration(tls);
    connect(m_socket, &QSslSocket::readyRead, this, &SmtpConnection::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &SmtpConnection::onSocketGone);
    connect(m_socket, &QSslSocket::errorOccurred, this, &SmtpConnection::onSocketGone);
    connect(m_socket, &QSslSocket::bytesWritten, this, &SmtpConnection::bytesWritten);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &SmtpConnection::bytesWritten);

    m_reached = false;
    // Connected ahead of ready, and Qt runs slots in the order of connection, so reached() is
    // already true when ready runs.
    connect(m_socket, &QSslSocket::connected, this, [this] { m_reached = true; });
    // Running ready does not stop this deadline; it goes on until a later await() restarts it or
    // something stops it.
    m_deadline.start(timeoutMs);
    if (implicitTls) {
        connect(m_socket, &QSslSocket::encrypted, this, std::move(ready));
        m_socket->connectToHostEncrypted(host, port);
    } else {
        connect(m_socket, &QSslSocket::connected, this, std::move(ready));
        m_socket->connectToHost(host, port);
    }
}

void SmtpConnection::startTls(int timeoutMs, std::function<void()> encrypted) {
    m_deadline.start(timeoutMs);
    connect(m_socket, &QSslSocket::encrypted, this, [this, encrypted = std::move(encrypted)] {
        m_deadline.stop();
        // Whatever arrived before the handshake belongs to the clear session and must not be read
        // as a reply in the encrypted one.
        m_received.clear();
        m_replyLines.clear();
        encrypted();
    });
    m_socket->startClientEncryption();
}

bool SmtpConnection::isConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool SmtpConnection::isEncrypted() const {
    return m_socket && m_socket->isEncrypted();
}

QHostAddress SmtpConnection::peerAddress() const {
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

bool SmtpConnection::hasUnreadBytes() const {
    return !m_received.isEmpty() || (m_socket && m_socket->bytesAvailable() > 0);
}

void SmtpConnection::command(const QByteArray &line, int timeoutMs, ReplyHandler onReply,
                             FailureHandler onFailure) {
    if (!isConnected()) {
        // fail() takes its handler from m_onFailure, so that is set first. A command without a
        // handler of its own leaves the earlier one to answer here, whereas await() would replace
        // it with an empty one.
        m_onFailure = onFailure ? onFailure : m_onFailure;
        return fail(networkErrorText());
    }
    const QByteArray bytes = line + "\r\n";
    if (m_socket->write(bytes) != bytes.size()) {
        m_onFailure = onFailure ? onFailure : m_onFailure;
        return fail(writeFailedText());
    }
    await(timeoutMs, std::move(onReply), std::move(onFailure));
}

void SmtpConnection::await(int timeoutMs, ReplyHandler onReply, FailureHandler onFailure) {
    m_onReply = std::move(onReply);
    m_onFailure = std::move(onFailure); // empty: the fallback answers
    m_deadline.start(timeoutMs);
    deliverReplies(); // a reply may already be buffered
}

void SmtpConnection::fail(const QString &reason) {
    m_deadline.stop();
    m_onReply = {};
    // Taken out before it runs, so a handler that starts a new step can store its own handlers
    // without losing them afterwards.
    const FailureHandler handler = std::exchange(m_onFailure, {});
    if (handler)
        handler(reason);
    else if (m_fallback)
        m_fallback(reason);
}

void SmtpConnection::settle() {
    m_deadline.stop();
    m_onReply = {};
    m_onFailure = {};
}

bool SmtpConnection::writeRaw(const QByteArray &bytes) {
    return m_socket && m_socket->write(bytes) == bytes.size();
}

qint64 SmtpConnection::pendingBytes() const {
    // Under TLS, text waits first as plain bytes to be encrypted, then as encrypted bytes for the
    // network; both count.
    return m_socket ? m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() : 0;
}

void SmtpConnection::close(bool sayQuit) {
    if (!m_socket)
        return;
    if (sayQuit && isConnected()) {
        m_socket->write("QUIT\r\n");
        m_socket->flush();
        m_socket->disconnectFromHost();
    }
    // disconnectFromHost() can emit signals whose receivers call retire(), so the pointer is
    // tested again.
    if (m_socket)
        m_socket->abort();
}

void SmtpConnection::retire(bool sayQuit, int quitTimeoutMs) {
    m_received.clear();
    m_replyLines.clear();
    // From here on the object has no socket, while the old one may live on to finish its QUIT. The
    // deadline and the stored handlers are left as they are.
    QSslSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    if (!sayQuit || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The server reads QUIT before the connection closes; its 221 is not waited for.
    socket->write("QUIT\r\n");
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the call is dropped if the socket has been deleted by
    // then.
    QTimer::singleShot(quitTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

void SmtpConnection::onReadyRead() {
    if (!m_socket)
        return;
    m_received += m_socket->readAll();
    deliverReplies();
}

void SmtpConnection::deliverReplies() {
    while (m_onReply) {
        const qsizetype end = m_received.indexOf('\n');
        if (end < 0) {
            if (m_received.size() > kMaxReplyLine)
                return fail(networkErrorText());
            return;
        }
        QByteArray line = m_received.left(end);
        m_received.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > kMaxReplyLine || m_replyLines.size() >= kMaxReplyLines)
            return fail(networkErrorText());
        m_replyLines.append(line);
        // The last line of a reply has a blank (or nothing) after its code.
        if (line.size() != 3 && (line.size() < 4 || line.at(3) != ' '))
            continue;
        Reply reply;
        reply.lines = std::exchange(m_replyLines, {});
        bool ok = false;
        reply.code = reply.lines.first().left(3).toInt(&ok);
        if (!ok)
            reply.code = 0;
        m_deadline.stop();
        // Moved out first because the handler may call command(), which stores the next one and
        // re-enters this function through await(). The loop then goes on only while a handler
        // waits, so replies that came together are handed out one per step.
        const ReplyHandler handler = std::exchange(m_onReply, {});
        handler(reply);
    }
    // Nothing is awaited: unasked-for text is kept only up to one reply's worth.
    if (m_received.size() > kMaxReplyLine * kMaxReplyLines)
        emit flooded();
}

void SmtpConnection::onSocketGone() {
    if (!m_socket)
        return;
    // A reply may have come with the close.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    // An error that leaves the socket connected, looking up or connecting is not a loss. m_socket
    // is tested again because a reply handler run by onReadyRead() may have retired it.
    if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState &&
        m_socket->state() != QAbstractSocket::HostLookupState &&
        m_socket->state() != QAbstractSocket::ConnectingState)
        emit lost();
}

} // namespace mail
