#pragma once
// Starts a loopback server script of tests/mail with Debian's Python and reads what it recorded;
// runs the client's operations to their end.

#include "mail/smtpclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

class ScriptServer {
public:
    ScriptServer() = default;
    ScriptServer(const ScriptServer &) = delete;
    ScriptServer &operator=(const ScriptServer &) = delete;
    ~ScriptServer() { stop(); }

    // Runs the script, which prints its port once it listens; false when it did not come up.
    bool start(const QString &script, const QStringList &arguments) {
        launch(script, arguments);
        return waitUntilListening();
    }

    // Starts the script without waiting, so several servers can come up side by side.
    void launch(const QString &script, const QStringList &arguments) {
        const QString dir = qEnvironmentVariable("TARVOLEN_SOURCE_DIR") + "/tests/mail/";
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{dir + script} + arguments);
        m_process.start();
    }

    bool waitUntilListening() {
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 30000 &&
               m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(200);
        port = static_cast<quint16>(m_process.readLine().trimmed().toUInt());
        return port != 0;
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QString errorOutput() { return QString::fromUtf8(m_process.readAllStandardError()); }

    quint16 port = 0;

private:
    QProcess m_process;
};

// The size of a file, where the events of the next test begin.
inline qint64 fileEnd(const QString &path) {
    return QFileInfo(path).size();
}

// The JSON lines of one kind ("auth", "message") that smtp_server.py appended to its file from
// the given offset on.
inline QList<QJsonObject> recordedEvents(const QString &path, const QString &event,
                                         qint64 from = 0) {
    QList<QJsonObject> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(QStringLiteral("event")).toString() == event)
            found.append(object);
    }
    return found;
}

// The command lines bad_server.py logged.
inline QStringList loggedCommands(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// True when each expected prefix matches a later line than the one before.
inline bool inOrder(const QStringList &lines, const QStringList &prefixes) {
    qsizetype at = 0;
    for (const QString &prefix : prefixes) {
        while (at < lines.size() && !lines.at(at).startsWith(prefix))
            ++at;
        if (at == lines.size())
            return false;
        ++at;
    }
    return true;
}

// Runs mail_connect to its end; false also when it did not end within the wait.
inline bool connectAndWait(mail::SmtpClient &client, const QString &host, quint16 port,
                           const QString &user = QString(), const QString &password = QString(),
                           const mail::SessionSecurity &security = mail::SessionSecurity(),
                           int waitMs = 20000) {
    QSignalSpy done(&client, &mail::SmtpClient::connectFinished);
    client.mail_connect(host, port, user, password, security);
    return (!done.isEmpty() || done.wait(waitMs)) && done.first().first().toBool();
}

// Runs mail_send to its end: its result, or "<no result>" when it did not end within the wait.
inline QString sendAndWait(mail::SmtpClient &client, const QString &subject, const QString &body,
                           const QString &to, const QString &cc, const QString &bcc,
                           const QString &from, const QString &replyTo, int waitMs = 20000) {
    QSignalSpy done(&client, &mail::SmtpClient::sendFinished);
    client.mail_send(subject, body, to, cc, bcc, from, replyTo);
    if (done.isEmpty() && !done.wait(waitMs))
        return QStringLiteral("<no result>");
    return done.first().first().toString();
}
