#include "runner/scriptfile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace runner {

QString describe_errno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EEXIST:
        return QStringLiteral("同名的文件或目录已存在，且无法删除");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("所在目录不存在");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        return QStringLiteral("系统错误 %1（%2）")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

std::optional<QString> write_script_file(const QString &path, const QByteArray &bytes) {
    const QByteArray name = QFile::encodeName(path);
    // A file left by an earlier run may be read-only or a link planted by someone else;
    // unlinking removes the entry itself, whatever it points to.
    ::unlink(name.constData());

    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return describe_errno(errno);

    int error = 0;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += n;
        left -= n;
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        // Perl must never run half a script.
        ::unlink(name.constData());
        return describe_errno(error);
    }
    return std::nullopt;
}

} // namespace runner
