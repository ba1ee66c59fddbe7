#pragma once
// Helpers shared by the review tests: stand-in tools written as shell scripts, and a check that
// a process is gone.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace reviewtest {

// Writes an executable shell script named name into dir and returns its path.
inline QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

inline QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A zombie no longer runs; with no reaper in a container it may linger in the table.
inline bool processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

// A stand-in tool that starts a child, records both pids and sleeps: what a stop or a time-out
// must end, child included.
inline QByteArray hangingToolBody(const QTemporaryDir &dir) {
    return QStringLiteral("sleep 60 &\necho $! > '%1'\necho $$ > '%2'\nexec sleep 60\n")
        .arg(dir.filePath(QStringLiteral("child.pid")), dir.filePath(QStringLiteral("tool.pid")))
        .toUtf8();
}

} // namespace reviewtest
