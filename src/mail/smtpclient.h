#pragma once
// A blocking SMTP client: one session at a time, kept open after a send, and one message under
// construction. Every wait is bounded by the reply time-out since the last data received.

#include "mail/mailmessage.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <memory>

class QSslSocket;

namespace mail {

class SmtpClient {
public:
    SmtpClient();
    ~SmtpClient(); // ends an open session with QUIT
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // The program-wide client; its session is ended when the application object goes away.
    static SmtpClient &instance();

    // Ends any open session, then connects, upgrades to TLS when offered, logs in when both the
    // user name and the password are given, and greets. On failure no session stays open.
    bool mail_connect(const QString &host, quint16 port = 25, const QString &user = QString(),
                      const QString &password = QString(), int timeoutMs = 2000);
    // Reads the whole file for the next mail_send; an empty path or unreadable file is not added.
    bool mail_add_attachment(const QString &path);
    // Empty on success, otherwise the error text. Clears the message, attachments included.
    QString mail_send(const QString &subject, const QString &body, const QString &to,
                      const QString &cc, const QString &bcc, const QString &from,
                      const QString &replyTo);

    bool isSessionOpen() const;
    // Sends QUIT, waits for 221 and closes the connection.
    void end_session();
    // Extra authorities trusted for the server's certificate besides the system's.
    void addCaCertificates(const QList<QSslCertificate> &certificates);

private:
    struct Reply {
        int code = 0;
        QList<QByteArray> lines; // without line ends
        QString failure;         // time-out or network error; empty when a reply came
    };

    bool openSession(const QString &host, quint16 port, const QString &user,
                     const QString &password);
    bool upgradeToTls();
    bool logIn(const QList<QByteArray> &capabilities, const QString &user, const QString &password);
    QString deliver(const QString &subject, const QString &body, const QString &to,
                    const QString &cc, const QString &bcc, const QString &from,
                    const QString &replyTo);
    void dropConnection();

    bool writeAll(const QByteArray &bytes);
    bool sendCommand(const QByteArray &command);
    Reply readReply();
    // Empty when the reply has the expected code, otherwise the error text.
    QString expect(int code);
    static QString replyText(const Reply &reply);

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_received; // bytes read but not yet consumed as a reply
    int m_timeoutMs = 2000;
    bool m_sessionOpen = false;
    bool m_stalled = false;   // a reply timed out or the connection broke
    QString m_connectFailure; // why the last mail_connect left no session, when worth telling
    QList<QSslCertificate> m_extraCas;
    QList<MailAttachment> m_attachments;
};

} // namespace mail
