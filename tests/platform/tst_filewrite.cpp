// Whole-file writes and the reason a failed write gives, on real failing file systems: a full
// tmpfs and a read-only one in a private mount namespace (where the machine allows it), and a
// file-size limit everywhere.

#include "platform/filewrite.h"

#include "filesizelimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders mounted for this process only; empty when the machine does not allow it.
QString g_fullDisk;     // a 64 KiB tmpfs, filled up to the last few bytes
QString g_readOnlyDisk; // a tmpfs remounted read-only after old.txt was written

const QByteArray kOldContent = "old content\r\n";

// Runs before the application starts threads: a mount namespace can only be entered alone.
void mountPrivateDisks(const QByteArray &base) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    const QByteArray full = base + "/full", readOnly = base + "/readonly";
    if (mkdir(full.constData(), 0700) != 0 || mkdir(readOnly.constData(), 0700) != 0)
        return;
    if (mount("tmpfs", full.constData(), "tmpfs", 0, "size=64k") != 0 ||
        mount("tmpfs", readOnly.constData(), "tmpfs", 0, "size=64k") != 0)
        return;
    QFile old(QString::fromLocal8Bit(readOnly + "/old.txt"));
    if (!old.open(QIODevice::WriteOnly) || old.write(kOldContent) != kOldContent.size())
        return;
    old.close();
    if (mount(nullptr, readOnly.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return;
    g_fullDisk = QString::fromLocal8Bit(full);
    g_readOnlyDisk = QString::fromLocal8Bit(readOnly);
}

void unmountPrivateDisks() {
    for (const QString &dir : {g_fullDisk, g_readOnlyDisk})
        if (!dir.isEmpty())
            umount2(dir.toLocal8Bit().constData(), MNT_DETACH);
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class FileWriteTest : public QObject {
    Q_OBJECT
private slots:
    void reasons_data();
    void reasons();
    void failedWrites_data();
    void failedWrites();
    void writeReplacesTheWholeFile();
};

void FileWriteTest::reasons_data() {
    QTest::addColumn<int>("errnoValue");
    QTest::addColumn<QString>("reason");
    QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("磁盘空间不足");
    QTest::newRow("EACCES") << EACCES << QStringLiteral("没有权限");
    QTest::newRow("EPERM") << EPERM << QStringLiteral("没有权限");
    QTest::newRow("EROFS") << EROFS << QStringLiteral("没有权限（文件系统是只读的）");
    QTest::newRow("no Chinese text: the system's")
        << EXDEV << QString::fromLocal8Bit(std::strerror(EXDEV));
}

void FileWriteTest::reasons() {
    QFETCH(int, errnoValue);
    QFETCH(QString, reason);
    QCOMPARE(platform::file_error_reason(errnoValue), reason);
}

void FileWriteTest::failedWrites_data() {
    QTest::addColumn<QString>("disk"); // "" for a folder of the normal file system
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("reason");
    // Larger than Qt's write buffer, so the write itself comes up short: it used to say
    // "Unknown error".
    QTest::newRow("disk full during the write")
        << QStringLiteral("full") << QStringLiteral("old.txt") << 200000
        << QStringLiteral("磁盘空间不足");
    // This one used to replace the old file with the first 4 KiB of the new one, and succeed.
    QTest::newRow("disk full when the buffer is flushed")
        << QStringLiteral("full") << QStringLiteral("old.txt") << 10000
        << QStringLiteral("磁盘空间不足");
    QTest::newRow("read-only file system")
        << QStringLiteral("readonly") << QStringLiteral("old.txt") << 10
        << QStringLiteral("没有权限（文件系统是只读的）");
    QTest::newRow("file size limit")
        << QString() << QStringLiteral("old.txt") << 200000 << QStringLiteral("文件过大");
    QTest::newRow("a folder in the file's place")
        << QString() << QStringLiteral("folder") << 10 << QStringLiteral("同名的文件夹已存在");
}

void FileWriteTest::failedWrites() {
    QFETCH(QString, disk);
    QFETCH(QString, fileName);
    QFETCH(int, bytes);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    QString dir = tmp.path();
    if (disk == QLatin1String("full"))
        dir = g_fullDisk;
    else if (disk == QLatin1String("readonly"))
        dir = g_readOnlyDisk;
    if (dir.isEmpty())
        QSKIP("no private mount namespace here (needs root); the file size limit row still runs");
    const QString path = dir + QLatin1Char('/') + fileName;
    if (fileName == QLatin1String("folder")) {
        QVERIFY(QDir(dir).mkdir(fileName));
    } else if (!QFile::exists(path)) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(kOldContent), kOldContent.size());
    }
    QFile filler(g_fullDisk + QStringLiteral("/filler"));
    if (disk == QLatin1String("full")) {
        // Leaves less room than the file needs, but some, as on a disk that is nearly full.
        QVERIFY(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush())
            ;
        filler.close();
        filler.resize(filler.size() - 4096);
    }
    QString why;
    bool written;
    {
        const FileSizeLimit limit(
            disk.isEmpty() && fileName == QLatin1String("old.txt") ? 100000 : RLIM_INFINITY);
        written = platform::write_whole_file(path, QByteArray(bytes, 'x'), &why);
    }
    filler.remove();
    QVERIFY(!written);
    QVERIFY2(!why.isEmpty() && !why.contains(QLatin1String("Unknown")), qPrintable(why));
    if (!reason.isEmpty())
        QCOMPARE(why, reason);
    if (fileName != QLatin1String("folder"))
        QCOMPARE(readAll(path), kOldContent); // the old file is intact
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), fileName == QLatin1String("folder") ? 0 : 1);
    QFile::remove(path);
}

void FileWriteTest::writeReplacesTheWholeFile() {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("a.pl"));
    QString why;
    QVERIFY(platform::write_whole_file(path, "first version, long", &why));
    QVERIFY(platform::write_whole_file(path, "second", &why));
    QCOMPARE(readAll(path), QByteArray("second"));
    QVERIFY(platform::write_whole_file(path, QByteArray(), &why));
    QCOMPARE(readAll(path), QByteArray());
}

int main(int argc, char **argv) {
    const QByteArray base = QDir::tempPath().toLocal8Bit() + "/tarvolen-filewrite-XXXXXX";
    QByteArray baseBuffer = base;
    const bool haveBase = mkdtemp(baseBuffer.data()) != nullptr;
    if (haveBase)
        mountPrivateDisks(baseBuffer);
    int status;
    {
        QCoreApplication app(argc, argv);
        FileWriteTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    unmountPrivateDisks();
    if (haveBase)
        QDir(QString::fromLocal8Bit(baseBuffer)).removeRecursively();
    return status;
}

#include "tst_filewrite.moc"
