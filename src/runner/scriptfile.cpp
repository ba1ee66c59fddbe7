#include "runner/scriptfile.h"

#include "platform/filewrite.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace runner {

namespace {
// The exclusive create fails on a name that could not be removed first.
QString reasonFor(int error) {
    return error == EEXIST ? QStringLiteral("同名的文件或文件夹已存在，且无法删除")
                           : platform::file_error_reason(error);
}
} // namespace

std::optional<QString> write_script_file(const QString &path, const QByteArray &bytes) {
    const QByteArray name = QFile::encodeName(path);
    // A file left by an earlier run may be read-only or a link planted by someone else;
    // unlinking removes the entry itself, whatever it points to.
    ::unlink(name.constData());

    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return reasonFor(errno);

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
        return reasonFor(error);
    }
    return std::nullopt;
}

} // namespace runner
