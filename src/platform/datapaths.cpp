/*
 * Builds the ordered list of data folders, looks files up in it and picks the file that edits go
 * to. find_data_file takes the first match, so a file in an earlier folder hides one of the same
 * name further on. writable_data_file builds on that lookup and turns to the user's folder when
 * the match is installed or read-only, or when nothing was found.
 */
#include "platform/datapaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
const QString kDataFolder = QStringLiteral("data");
const QString kSystemFolder = QStringLiteral("tarvolen");

QStringList systemDirectories() {
    QStringList dirs;
    // standardLocations lists the user's own folder as well; it is left out so that the user's
    // copy does not count as installed.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &base :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (base != home)
            dirs << QDir(base).filePath(kSystemFolder);
    return dirs;
}
} // namespace

QString user_data_directory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Tarvolen"));
}

QStringList data_directories() {
    QStringList dirs{QDir::current().filePath(kDataFolder),
                     QDir(QCoreApplication::applicationDirPath()).filePath(kDataFolder),
                     user_data_directory()};
    dirs << systemDirectories();
    // The current directory may be the program's own; the first entry is kept, so the order stays.
    dirs.removeDuplicates();
    return dirs;
}

QString find_data_file(const QString &name) {
    for (const QString &dir : data_directories()) {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    return QString();
}

bool is_installed_file(const QString &path) {
    // Only the file's immediate folder is compared, so one in a subfolder gives false.
    const QString dir = QFileInfo(path).absolutePath();
    return systemDirectories().contains(dir) || systemDirectories().contains(QDir::cleanPath(dir));
}

QString writable_data_file(const QString &name, QString *error) {
    const QString found = find_data_file(name);
    if (!found.isEmpty()) {
        const QString dir = QFileInfo(found).absolutePath();
        const bool system =
            systemDirectories().contains(dir) || systemDirectories().contains(QDir::cleanPath(dir));
        // Installed files are never written, even by a user who could: edits go to a copy.
        if (!system && QFileInfo(found).isWritable())
            return found;
    }
    const QString target = QDir(user_data_directory()).filePath(name);
    if (!QDir().mkpath(user_data_directory())) {
        if (error)
            *error = QStringLiteral("无法创建文件夹 %1").arg(user_data_directory());
        return QString();
    }
    // With no match, the path returned names a file that does not exist yet.
    if (!found.isEmpty() && found != target) {
        QFile::remove(target);
        if (!QFile::copy(found, target)) {
            if (error)
                *error = QStringLiteral("无法把 %1 复制到 %2").arg(found, target);
            return QString();
        }
        // The copy keeps the installed file's read-only mode.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
    return target;
}

} // namespace platform
