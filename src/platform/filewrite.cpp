#include "platform/filewrite.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

// Causes a user can act on, in the words a Chinese desktop uses for them.
struct KnownCause {
    int errnoValue;
    const char16_t *reason;
};
constexpr KnownCause kKnownCauses[] = {
    {ENOSPC, u"磁盘空间不足"},
    {EDQUOT, u"磁盘配额已用完"},
    {EACCES, u"没有权限"},
    {EPERM, u"没有权限"},
    {EROFS, u"没有权限（文件系统是只读的）"},
    {EFBIG, u"文件过大"},
    {EISDIR, u"同名的文件夹已存在"},
    {ENOENT, u"文件夹不存在"},
    {ENOTDIR, u"路径中的某一项不是文件夹"},
    {ENAMETOOLONG, u"文件名过长"},
    {ELOOP, u"符号链接层数过多"},
    {EIO, u"输入/输出错误"},
    {EBUSY, u"文件正被占用"},
    {ETXTBSY, u"文件正被占用"},
};

} // namespace

QString file_error_reason(int errnoValue) {
    for (const KnownCause &cause : kKnownCauses)
        if (cause.errnoValue == errnoValue)
            return QString::fromUtf16(cause.reason);
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}

QString write_failure_reason(const QFileDevice &file, int errnoAfterFailure) {
    // A short write or a failed flush leaves no error, or "Unknown error", on the device; errno,
    // read right after the failing call, still holds the cause.
    if (errnoAfterFailure != 0)
        return file_error_reason(errnoAfterFailure);
    if (file.error() != QFileDevice::NoError) {
        // NOTE: QFileDevice keeps only the text of the errno it saw (qt_error_string); errno itself
        // has moved on by now (a failed open is followed by other calls), so the text is matched
        // back to its cause.
        const QString text = file.errorString();
        for (const KnownCause &cause : kKnownCauses)
            if (text == qt_error_string(cause.errnoValue))
                return QString::fromUtf16(cause.reason);
        return text;
    }
    return QStringLiteral("文件未能完整写入");
}

namespace {

// NOTE: QSaveFile refuses some files before any system call ("Existing file ... is not
// writable", in English); asking the system whether the file or its folder may be written names
// the cause (a read-only file system, missing permission).
QString openFailureReason(const QSaveFile &file, const QString &path) {
    const QFileInfo info(path);
    const QString probe = info.exists() ? path : info.absolutePath();
    if (::access(QFile::encodeName(probe).constData(), W_OK) != 0)
        return file_error_reason(errno);
    if (info.isDir())
        return file_error_reason(EISDIR);
    return write_failure_reason(file, 0);
}

} // namespace

bool write_whole_file(const QString &path, const QByteArray &bytes, QString *reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = openFailureReason(file, path);
        return false;
    }
    errno = 0;
    // NOTE: QSaveFile::commit() ignores a failure of its final flush and then replaces the old
    // file with the truncated new one, reporting success; flushing first catches a full disk
    // while the old file is still in place.
    const bool ok = file.write(bytes) == bytes.size() && file.flush() && file.commit();
    if (!ok && reason)
        *reason = write_failure_reason(file, errno);
    return ok;
}

} // namespace platform
