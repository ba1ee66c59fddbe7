#pragma once
// Starts a loopback server script of tests/mail with Debian's Python and reads what it recorded.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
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
        const QString dir = qEnvironmentVariable("TARVOLEN_SOURCE_DIR") + "/tests/mail/";
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{dir + script} + arguments);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 15000 &&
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

// The JSON lines of one kind ("auth", "message") that smtp_server.py appended to its file.
inline QList<QJsonObject> recordedEvents(const QString &path, const QString &event) {
    QList<QJsonObject> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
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
