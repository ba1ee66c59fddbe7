/*
 * Stores unsaved texts as files and finds those that ended runs left. open makes a folder whose
 * name carries this process's pid and start time, and write_entry fills it until close removes it.
 * collect_orphans reads such names to tell ended owners from running ones, claims a folder by
 * renaming it and decodes its entries; discard then removes each entry once it has been answered.
 * Writing and removing entries uses no member, so the controller's worker needs only a file name.
 */
#include "recovery/recoverystore.h"

#include "platform/filewrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace recovery {

namespace {

const QByteArray kMagic = "Tarvolen recovery 1\n";
const QString kSuffix = QStringLiteral(".recovery");

// The start time of a process in clock ticks since boot (/proc/PID/stat, field 22): with the
// pid it names one process, even after the pid is used again.
QByteArray start_time_of(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces and parentheses of its own.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    // For "42 (a) b) S 1 7" the text after the last parenthesis gives S, 1, 7, so a command name
    // holding one does not shift the fields.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 3 (state) is the first after the name; field 22 is 19 further on. A zombie has ended
    // although nobody has collected its exit status yet.
    if (fields.size() <= 19 || fields[0] == "Z" || fields[0] == "X")
        return {};
    return fields[19];
}

// Gives names such as run-4211-88213-7. kind must hold no hyphen, since owner_is_running expects
// exactly four parts. The random part keeps apart the folders of one process, which uses one for
// its run and one for each folder it claims.
QString folder_name(const char *kind) {
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("%1-%2-%3-%4")
        .arg(QLatin1String(kind))
        .arg(pid)
        .arg(QString::fromLatin1(start_time_of(pid)))
        .arg(QRandomGenerator::global()->bounded(1u << 30));
}

// Folders are named KIND-PID-START-RANDOM; the program that made one runs while a process with
// that pid and start time does.
bool owner_is_running(const QString &name) {
    const QStringList parts = name.split(QLatin1Char('-'));
    if (parts.size() != 4)
        return true; // not ours to take
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    if (!ok || pid <= 0)
        return true;
    const QByteArray start = start_time_of(pid);
    // A pid used again has another start time: for run-4211-88213-7, a process 4211 started at
    // 90100 is not the owner. The kind is not looked at, so a claimed folder whose claimer has
    // ended can be claimed again.
    return !start.isEmpty() && start == parts[2].toLatin1();
}

// 12.recovery gives 12; a name that is not a number gives 0 and sorts first.
int entry_id(const QString &fileName) {
    return fileName.chopped(kSuffix.size()).toInt();
}

} // namespace

QByteArray encode_entry(const RecoveredText &text) {
    QByteArray out = kMagic;
    // Percent-encoding turns a line break in a path or name into %0A, so the first empty line is
    // sure to be the end of the header.
    out += "path: " + text.path.toUtf8().toPercentEncoding() + '\n';
    out += "name: " + text.name.toUtf8().toPercentEncoding() + '\n';
    out +=
        QByteArray("encoding: ") + (text.encoding == text::Encoding::Gbk ? "GBK" : "UTF-8") + '\n';
    out += "size: " + QByteArray::number(text.bytes.size()) + "\n\n";
    out += text.bytes;
    return out;
}

std::optional<RecoveredText> decode_entry(const QByteArray &bytes, QString *why) {
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!bytes.startsWith(kMagic))
        return fail(QStringLiteral("不是本程序的恢复文件"));
    // The search starts at the magic's own line break, so a header without lines is found as empty
    // and then fails below for lack of an encoding.
    const qsizetype end = bytes.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0)
        return fail(QStringLiteral("文件头不完整"));
    RecoveredText text;
    bool haveEncoding = false;
    qint64 size = -1;
    const QList<QByteArray> lines = bytes.mid(kMagic.size(), end + 1 - kMagic.size()).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(": ");
        if (colon < 0)
            return fail(QStringLiteral("文件头有无法识别的行"));
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 2);
        // Keys other than these four are passed over, and a missing path or name stays empty; only
        // encoding and size are required.
        if (key == "path") {
            text.path = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        } else if (key == "name") {
            text.name = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        } else if (key == "encoding") {
            if (value != "GBK" && value != "UTF-8")
                return fail(QStringLiteral("编码“%1”未知").arg(QString::fromLatin1(value)));
            text.encoding = value == "GBK" ? text::Encoding::Gbk : text::Encoding::Utf8;
            haveEncoding = true;
        } else if (key == "size") {
            bool ok = false;
            size = value.toLongLong(&ok);
            if (!ok || size < 0)
                return fail(QStringLiteral("长度记录无效"));
        }
    }
    if (!haveEncoding || size < 0)
        return fail(QStringLiteral("文件头缺少编码或长度"));
    text.bytes = bytes.mid(end + 2);
    // More bytes fail as well as fewer: a size of 5 with 3 bytes left is a file cut short.
    if (text.bytes.size() != size)
        return fail(QStringLiteral("内容不完整（应有 %1 字节，只有 %2 字节）")
                        .arg(size)
                        .arg(text.bytes.size()));
    return text;
}

RecoveryStore::RecoveryStore(QString root) : m_root(std::move(root)) {}

bool RecoveryStore::open(QString *reason) {
    if (isOpen())
        return true;
    auto fail = [&](const QString &path, int error) {
        if (reason)
            *reason = QStringLiteral("无法建立恢复文件夹“%1”：%2")
                          .arg(QDir::toNativeSeparators(path), platform::file_error_reason(error));
        return false;
    };
    const QFileInfo rootInfo(m_root);
    if (rootInfo.exists() && !rootInfo.isDir())
        return fail(m_root, ENOTDIR);
    if (!QDir().mkpath(m_root))
        return fail(m_root, errno ? errno : EACCES);
    // Unsaved text is nobody else's business.
    QFile::setPermissions(m_root,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString folder = QDir(m_root).filePath(folder_name("run"));
    // Cleared so that a value left by an earlier call is not given as the reason; EACCES stands in
    // when mkdir sets none.
    errno = 0;
    if (!QDir().mkdir(folder))
        return fail(folder, errno ? errno : EACCES);
    // Set last, since isOpen goes by this name: after a failure the store still counts as closed
    // and open can be tried again.
    m_folder = folder;
    return true;
}

QString RecoveryStore::entryFile(int id) const {
    return QDir(m_folder).filePath(QString::number(id) + kSuffix);
}

bool RecoveryStore::write_entry(const QString &file, const RecoveredText &text, QString *reason) {
    return platform::write_whole_file(file, encode_entry(text), reason);
}

void RecoveryStore::remove_entry(const QString &file) {
    QFile::remove(file);
}

// After this entryFile has no folder to put names in, so entries must not be written until open
// succeeds again.
void RecoveryStore::close() {
    if (isOpen())
        QDir(m_folder).removeRecursively();
    m_folder.clear();
}

RecoveryStore::Found RecoveryStore::collect_orphans() {
    Found found;
    const QDir root(m_root);
    const QFileInfoList folders =
        root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &folder : folders) {
        if (folder.absoluteFilePath() == QFileInfo(m_folder).absoluteFilePath() ||
            owner_is_running(folder.fileName()))
            continue;
        // Checked before the rename, so another user's folder keeps its name.
        if (folder.ownerId() != ::getuid()) {
            found.problems << QStringLiteral("恢复文件夹“%1”属于其他用户，已跳过。")
                                  .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
            continue;
        }
        // A rename succeeds for one program only: two starting at once never offer the same text.
        const QString claimed = root.filePath(folder_name("claimed"));
        // The new name carries this process's pid, so other starts see a running owner. If this
        // run dies before the questions are answered, the claim ends with it and the next start
        // can offer the texts again.
        if (!QDir().rename(folder.absoluteFilePath(), claimed))
            continue;
        QFileInfoList entries =
            QDir(claimed).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files);
        // Compared as numbers: as text, 10.recovery would come before 2.recovery.
        std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return entry_id(a.fileName()) < entry_id(b.fileName());
        });
        for (const QFileInfo &entry : entries) {
            const QString path = QDir::toNativeSeparators(entry.absoluteFilePath());
            if (entry.ownerId() != ::getuid()) {
                found.problems << QStringLiteral("恢复文件“%1”属于其他用户，已跳过。").arg(path);
                continue;
            }
            QFile file(entry.absoluteFilePath());
            QString why;
            std::optional<RecoveredText> text;
            if (!file.open(QIODevice::ReadOnly))
                why = file.errorString();
            else
                text = decode_entry(file.readAll(), &why);
            if (!text) {
                // The longer name no longer matches the filter above, so a later start does not
                // read or report the entry again.
                const QString kept = entry.absoluteFilePath() + QStringLiteral(".damaged");
                QFile::rename(entry.absoluteFilePath(), kept);
                found.problems << QStringLiteral(
                                      "恢复文件“%1”已损坏（%2），无法恢复；已改名为“%3”保留。")
                                      .arg(path, why, QDir::toNativeSeparators(kept));
                continue;
            }
            text->entryFile = entry.absoluteFilePath();
            found.texts.append(*text);
        }
        // Nothing in it to offer: the folder goes now (a damaged entry keeps it).
        QDir(claimed).rmdir(claimed);
    }
    return found;
}

// Acts only on texts from collect_orphans, since others carry no entryFile.
void RecoveryStore::discard(const RecoveredText &text) {
    if (text.entryFile.isEmpty())
        return;
    QFile::remove(text.entryFile);
    const QString folder = QFileInfo(text.entryFile).absolutePath();
    QDir().rmdir(folder); // fails, as it should, while other entries are left
}

} // namespace recovery
