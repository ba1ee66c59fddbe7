#pragma once
// Writing a whole file safely, and saying in Chinese why a write failed.

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace platform {

// The reason for a failed file operation given as an errno value, in Chinese where the program
// knows one ("磁盘空间不足", "没有权限", ...), otherwise the system's own text.
QString file_error_reason(int errnoValue);

// Why a write through file failed. errnoAfterFailure is errno read right after the failing call
// (0 when unknown): a short write leaves file without an error of its own, and only errno names
// the cause.
QString write_failure_reason(const QFileDevice &file, int errnoAfterFailure);

// Replaces the file at path with bytes, whole or not at all (QSaveFile). On failure the old file is
// intact and *reason says why.
bool write_whole_file(const QString &path, const QByteArray &bytes, QString *reason);

} // namespace platform
