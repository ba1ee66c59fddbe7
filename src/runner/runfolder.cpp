#include "runner/runfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace runner {

namespace {
std::unique_ptr<QTemporaryDir> &folder() {
    // Destroyed, with everything in it, when the program ends.
    static std::unique_ptr<QTemporaryDir> instance;
    return instance;
}

// A new folder of a random name under parent, mode 0700 (QTemporaryDir uses mkdtemp), so nobody
// else can have placed or linked it; nullptr with *reason set when it cannot be made.
std::unique_ptr<QTemporaryDir> makeIn(const QString &parent, QString *reason) {
    if (parent.isEmpty())
        return nullptr;
    if (!QFileInfo(parent).isDir()) {
        *reason = QStringLiteral("“%1”不是一个文件夹").arg(parent);
        return nullptr;
    }
    auto dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/tarvolen-XXXXXX"));
    if (!dir->isValid()) {
        *reason = QStringLiteral("无法在“%1”中建立文件夹：%2").arg(parent, dir->errorString());
        return nullptr;
    }
    return dir;
}
} // namespace

RunFolder private_run_folder() {
    std::unique_ptr<QTemporaryDir> &dir = folder();
    QString reason;
    if (!dir || !QFileInfo(dir->path()).isDir()) {
        dir = makeIn(qEnvironmentVariable("XDG_RUNTIME_DIR"), &reason);
        if (!dir)
            dir = makeIn(QDir::tempPath(), &reason);
    }
    if (dir)
        return {dir->path(), {}};
    return {{}, reason};
}

} // namespace runner
