/*
 * Loads and stores the run settings of a script through a short-lived QSettings object per call,
 * under a group derived from the script's path. Loading and saving build that group the same way,
 * so both reach the same entry however the path was spelled. A working folder that equals the
 * default is held as an empty string and turned back into a real folder only when asked for.
 */
#include "runner/runsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace runner {

namespace {

// A whole path as one settings group: "/" would otherwise nest a group per folder.
QString groupFor(const QString &documentFile) {
    // For example, /home/u/a.pl gives the single group runSettings/%2Fhome%2Fu%2Fa.pl; the encoded
    // text is plain ASCII, so fromLatin1 loses nothing.
    return QStringLiteral("runSettings/") +
           QString::fromLatin1(QUrl::toPercentEncoding(settings_key(documentFile)));
}

} // namespace

QString settings_key(const QString &documentFile) {
    const QFileInfo info(documentFile);
    // Empty when the file does not exist, which selects the fallback below.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString default_working_folder(const QString &documentFile) {
    if (documentFile.isEmpty())
        return QDir::homePath();
    // Going through the key resolves links: a link /home/u/a.pl to /srv/a.pl gives /srv.
    return QFileInfo(settings_key(documentFile)).absolutePath();
}

QString RunSettings::effective_working_folder(const QString &documentFile) const {
    return workingFolder.isEmpty() ? default_working_folder(documentFile) : workingFolder;
}

RunSettings RunSettings::load(const QString &documentFile) {
    RunSettings s;
    if (documentFile.isEmpty())
        return s;
    QSettings store;
    store.beginGroup(groupFor(documentFile));
    s.arguments = store.value(QStringLiteral("arguments")).toString();
    s.workingFolder = store.value(QStringLiteral("workingFolder")).toString();
    s.perl = store.value(QStringLiteral("perl"), kDefaultPerl).toString();
    // The default given to value() covers only a missing entry; a stored empty string needs this.
    if (s.perl.isEmpty())
        s.perl = kDefaultPerl;
    s.includeFolders = store.value(QStringLiteral("includeFolders")).toStringList();
    s.environment = store.value(QStringLiteral("environment")).toStringList();
    s.saveBeforeRun = store.value(QStringLiteral("saveBeforeRun"), true).toBool();
    s.recentArguments = store.value(QStringLiteral("recentArguments")).toStringList();
    // The stored list may be longer than the limit, so it is cut on reading too.
    s.recentArguments = s.recentArguments.mid(0, kMaxRecentArguments);
    return s;
}

bool RunSettings::save(const QString &documentFile) const {
    if (documentFile.isEmpty())
        return false;
    QSettings store;
    store.beginGroup(groupFor(documentFile));
    const bool defaultFolder =
        QDir::cleanPath(workingFolder) == QDir::cleanPath(default_working_folder(documentFile));
    store.setValue(QStringLiteral("arguments"), arguments);
    store.setValue(QStringLiteral("workingFolder"), defaultFolder ? QString() : workingFolder);
    store.setValue(QStringLiteral("perl"), perl);
    store.setValue(QStringLiteral("includeFolders"), includeFolders);
    store.setValue(QStringLiteral("environment"), environment);
    store.setValue(QStringLiteral("saveBeforeRun"), saveBeforeRun);
    store.setValue(QStringLiteral("recentArguments"), recentArguments);
    store.endGroup();
    // setValue only records the change; status() can report a failed write only after this.
    store.sync();
    return store.status() == QSettings::NoError;
}

void RunSettings::remember_arguments() {
    if (arguments.trimmed().isEmpty())
        return;
    // Removing first moves a repeated line to the front instead of doubling it; a new line on a
    // full list of 10 makes 11, and the oldest goes.
    recentArguments.removeAll(arguments);
    recentArguments.prepend(arguments);
    while (recentArguments.size() > kMaxRecentArguments)
        recentArguments.removeLast();
}

} // namespace runner
