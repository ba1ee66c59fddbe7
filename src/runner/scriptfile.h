#pragma once
// Writes the temporary script the runner hands to perl.

#include <QByteArray>
#include <QString>
#include <optional>

namespace runner {

// Removes whatever is at path (a failure there is ignored), then creates a new file holding
// bytes: exclusive create, mode 0600, never through a symbolic link. Returns the reason in
// Chinese when the file could not be written whole; a partial file is removed again.
std::optional<QString> write_script_file(const QString &path, const QByteArray &bytes);

} // namespace runner
