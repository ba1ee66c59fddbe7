/*
 * Picks a starting folder for file dialogs by trying candidates in order and taking the first that
 * exists, with the last choice shared through QSettings.
 */
#include "editor/dialogfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace editor {

namespace {
const QString kLastFolderKey = QStringLiteral("files/lastFolder");

bool isFolder(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}
} // namespace

QString dialog_start_folder(const QString &currentFile) {
    if (!currentFile.isEmpty()) {
        // The file itself need not exist; only its folder is tested.
        const QString folder = QFileInfo(currentFile).absolutePath();
        if (isFolder(folder))
            return folder;
    }
    const QString last = QSettings().value(kLastFolderKey).toString();
    if (isFolder(last))
        return last;
    return QDir::homePath();
}

void remember_dialog_folder(const QString &chosenPath) {
    // An empty path, as from a cancelled dialog, keeps the folder remembered before.
    if (!chosenPath.isEmpty())
        QSettings().setValue(kLastFolderKey, QFileInfo(chosenPath).absolutePath());
}

} // namespace editor
