#pragma once
// One open file (or a new text without one): its Scintilla document, where it is on disk, how it
// is encoded, and what the view showed of it when it was last current.

#include "text/encoding.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <vector>

namespace documents {

// What a file looked like when it was last read or written, to tell another program's change
// from the program's own.
struct DiskStamp {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    friend bool operator==(const DiskStamp &, const DiskStamp &) = default;
};
DiskStamp stamp_of(const QString &path);

class Document : public QObject {
    Q_OBJECT
public:
    // sciDocument: a Scintilla document the caller holds one reference of for this object.
    Document(void *sciDocument, int untitledNumber, QObject *parent = nullptr);

    void *sciDocument() const { return m_sciDocument; }

    // The file it is saved to; empty for a new text.
    QString path() const { return m_path; }
    void setPath(const QString &path);
    // The tab's text: the file name, or "未命名N".
    QString displayName() const;
    int untitledNumber() const { return m_untitledNumber; }

    text::Encoding encoding = text::Encoding::Utf8;
    // 编码 changed the bytes the file will get: modified although the text is the same.
    bool encodingChanged = false;
    // Scintilla's save point as last seen; the view only reports it for the current document.
    bool textModified = false;
    bool isModified() const { return textModified || encodingChanged; }

    DiskStamp disk;
    // The file was there when read or written, and is gone now.
    bool deletedOnDisk = false;
    // Another program changed the file while this document was not shown: looked at when it is.
    bool diskCheckPending = false;

    // The view's state while another document is shown.
    struct ViewState {
        long anchor = 0;
        long caret = 0;
        long firstVisibleLine = 0;
        long xOffset = 0;
        std::vector<long> foldedLines; // fold headers that were contracted
    };
    ViewState view;

private:
    void *m_sciDocument;
    int m_untitledNumber;
    QString m_path;
};

} // namespace documents
