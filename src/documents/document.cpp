/*
 * Takes the disk stamps that are compared later to notice a changed file, and builds the text of a
 * document's tab.
 */
#include "documents/document.h"

#include <QFileInfo>

namespace documents {

DiskStamp stamp_of(const QString &path) {
    const QFileInfo info(path);
    // A missing file gets the default stamp, whose size -1 also differs from an empty file's 0.
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

Document::Document(void *sciDocument, int untitledNumber, QObject *parent)
    : QObject(parent), m_sciDocument(sciDocument), m_untitledNumber(untitledNumber) {}

void Document::setPath(const QString &path) {
    m_path = path;
}

QString Document::displayName() const {
    if (m_path.isEmpty())
        return QStringLiteral("未命名%1").arg(m_untitledNumber);
    return QFileInfo(m_path).fileName();
}

} // namespace documents
