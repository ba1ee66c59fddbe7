#pragma once
// An SMTP client driven by the socket's signals: one session at a time, kept open after a send,
// and one message under construction. Nothing waits on the calling thread; each operation ends
// with a signal.

#include "mail/mailmessage.h"
#include "mail/smtpconnection.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace mail {

// How long each step may take, in milliseconds; the defaults are those of RFC 5321 (4.5.3.2).
struct SmtpTimeouts {
    int connect = 60'000; // the TCP connection and a TLS handshake
    int greeting = 300'000;
    int mailFrom = 300'000;
    int recipient = 300'000;
    int dataStart = 120'000;
    int dataBlock = 180'000; // the message stops draining into the connection
    int dataEnd = 600'000;   // the reply to the final "."
    int other = 300'000;     // EHLO, HELO, STARTTLS, AUTH, RSET, QUIT

    static SmtpTimeouts all(int ms) { return {ms, ms, ms, ms, ms, ms, ms, ms}; }
};

// How a session is secured.
struct SessionSecurity {
    bool implicitTls = false;     // TLS from the first byte (port 465)
    bool allowPlainLogin = false; // credentials may go out without TLS to any server
    QStringList caFiles;          // PEM files trusted besides the system's authorities
};

// Credentials go out without TLS only to this machine or where the provider entry allows it.
bool plainLoginAllowed(const QHostAddress &peer, bool allowPlainLogin);

class SmtpClient : public QObject {
    Q_OBJECT
public:
    enum class Stage { Connecting, LoggingIn, Sending };

    explicit SmtpClient(QObject *parent = nullptr);
    ~SmtpClient() override; // ends an open session with QUIT

    // The program-wide client; its session is ended when the application object goes away.
    static SmtpClient &instance();

    void setTimeouts(const SmtpTimeouts &timeouts) { m_timeouts = timeouts; }

    // Ends any open session with QUIT, then connects, upgrades to TLS when offered, logs in when
    // both the user name and the password are given, and greets. Ends with connectFinished; on
    // failure no session stays open.
    void mail_connect(const QString &host, quint16 port = 25, const QString &user = QString(),
                      const QString &password = QString(),
                      const SessionSecurity &security = SessionSecurity());
    // Reads the whole file for the next mail_send; an empty path or unreadable file is not added.
    bool mail_add_attachment(const QString &path);
    // Ends with sendFinished: an empty text on success, otherwise the error text. Clears the
    // message, attachments included.
    void mail_send(const QString &subject, const QString &body, const QString &to,
                   const QString &cc, const QString &bcc, const QString &from,
                   const QString &replyTo);
    // Stops the running operation and ends the session, with QUIT unless the message is half
    // sent; the operation ends with its signal at once.
    void cancel();

    bool isBusy() const { return m_operation != Operation::None; }
    bool isSessionOpen() const;

    // The text a cancelled mail_send ends with.
    static QString cancelledText();

signals:
    void stageChanged(mail::SmtpClient::Stage stage);
    void sendProgress(int percent); // share of the message handed to the server
    void connectFinished(bool ok);
    void sendFinished(const QString &error);

private:
    enum class Operation { None, Connecting, Sending };
    using Reply = SmtpConnection::Reply;
    using ReplyHandler = SmtpConnection::ReplyHandler;

    // Connecting
    void openConnection();
    void onGreeting(const Reply &reply);
    void greet();
    void startTls();
    void logIn(const QList<QByteArray> &capabilities);
    void finishConnect(bool ok);
    void failConnect(const QString &reason);

    // Sending
    QString startSend(const QString &subject, const QString &body, const QString &to,
                      const QString &cc, const QString &bcc, const QString &from,
                      const QString &replyTo);
    void sendNextRecipient();
    void pumpMessage();
    void refuseSend(const QString &error);
    void failSend(const QString &reason);
    void finishSend(const QString &error);

    void command(const QByteArray &line, int timeoutMs, ReplyHandler onReply,
                 SmtpConnection::FailureHandler onFailure = {});
    // A step failed with no handler of its own.
    void onFailure(const QString &reason);
    void onConnectionLost();
    void onFlooded();
    // Lets go of the connection: QUIT first when the peer is in step, otherwise an abort.
    void retireSocket(bool sayQuit);
    static QString replyText(const Reply &reply);

    SmtpTimeouts m_timeouts;
    Operation m_operation = Operation::None;
    SmtpConnection m_wire;
    bool m_sessionOpen = false;

    // The connection being made
    QString m_host;
    quint16 m_port = 25;
    QString m_user, m_password;
    SessionSecurity m_security;
    bool m_greeted = false;   // the server's 220 came
    QString m_connectFailure; // why the last mail_connect left no session, when worth telling

    // The message being sent
    QList<MailAttachment> m_attachments;
    QList<QByteArray> m_recipients;
    qsizetype m_nextRecipient = 0;
    QList<MessageSegment> m_segments;
    qsizetype m_segment = 0, m_segmentOffset = 0;
    qint64 m_messageSize = 0, m_handedOver = 0;
    bool m_inData = false; // the server takes every line as message text
    int m_percent = -1;
};

} // namespace mail
