#pragma once
// The socket side of an SMTP session: connecting (in the clear or TLS from the first byte),
// upgrading to TLS, writing command lines, reading reply lines into whole replies, and the time
// each awaited step may take. What to say next is decided by SmtpClient.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QSslSocket;

namespace mail {

class SmtpConnection : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int code = 0;
        QList<QByteArray> lines; // without line ends
    };
    using ReplyHandler = std::function<void(const Reply &)>;
    using FailureHandler = std::function<void(const QString &reason)>;

    // The failure texts this side produces; the session compares against them.
    static QString timeoutText();
    static QString networkErrorText();
    static QString writeFailedText();

    explicit SmtpConnection(QObject *parent = nullptr);
    ~SmtpConnection() override;

    // Called with the reason when a step fails and no failure handler is set for it.
    void setFallback(FailureHandler fallback) { m_fallback = std::move(fallback); }

    // Drops any socket, then connects; `ready` runs once the server can speak (after the
    // handshake with implicit TLS). The connect time-out runs until then.
    void open(const QString &host, quint16 port, bool implicitTls, const QStringList &caFiles,
              int timeoutMs, std::function<void()> ready);
    // Starts the TLS handshake on the open connection; `encrypted` runs when it succeeded.
    void startTls(int timeoutMs, std::function<void()> encrypted);

    bool hasSocket() const { return m_socket != nullptr; }
    bool isConnected() const;
    bool isEncrypted() const;
    bool reached() const { return m_reached; } // the TCP connection stood
    QHostAddress peerAddress() const;
    // Bytes from the peer not yet taken as part of an awaited reply.
    bool hasUnreadBytes() const;

    // Writes a command line, then awaits its reply.
    void command(const QByteArray &line, int timeoutMs, ReplyHandler onReply,
                 FailureHandler onFailure = {});
    // Awaits the next reply; without onFailure the fallback handles a failure.
    void await(int timeoutMs, ReplyHandler onReply, FailureHandler onFailure = {});
    bool awaitingReply() const { return bool(m_onReply); }
    void setFailureHandler(FailureHandler onFailure) { m_onFailure = std::move(onFailure); }
    // Ends the awaited step with a failure: its handler, else the fallback, hears the reason.
    void fail(const QString &reason);
    // Forgets the awaited step without failing it.
    void settle();
    void startDeadline(int ms) { m_deadline.start(ms); }
    void stopDeadline() { m_deadline.stop(); }

    // Message text, written as it is; false when the socket did not take all of it.
    bool writeRaw(const QByteArray &bytes);
    qint64 pendingBytes() const; // written but not yet handed to the network
    // The program is ending: QUIT goes out first when asked (its answer is not waited for),
    // then the connection is dropped.
    void close(bool sayQuit);
    // Lets go of the connection: QUIT first when asked (not waited for beyond quitTimeoutMs),
    // otherwise an abort.
    void retire(bool sayQuit, int quitTimeoutMs);

signals:
    void lost();         // the connection closed or broke
    void flooded();      // the peer sent more unasked-for text than one reply's worth
    void bytesWritten(); // the connection took some of what was written

private:
    void onReadyRead();
    void deliverReplies();
    void onSocketGone();

    QSslSocket *m_socket = nullptr; // child of this
    QTimer m_deadline;
    ReplyHandler m_onReply;
    FailureHandler m_onFailure;
    FailureHandler m_fallback;
    QByteArray m_received;          // bytes read but not yet taken as reply lines
    QList<QByteArray> m_replyLines; // lines of the reply under way
    bool m_reached = false;
};

} // namespace mail
