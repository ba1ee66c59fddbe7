#pragma once
// The row of tabs above the code editor, one per open document: its file name (the full path as
// tool tip), a mark when modified or deleted on disk. Hidden while only one document is open.

#include <QTabBar>

namespace documents {

class Document;
class DocumentSet;

class DocumentTabs : public QTabBar {
    Q_OBJECT
public:
    DocumentTabs(DocumentSet *set, QWidget *parent = nullptr);

    // The text a tab shows for a document.
    static QString labelFor(const Document &document, bool modified);

signals:
    // A middle click on a tab.
    void closeRequested(documents::Document *document);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh(Document *document);
    void updateVisibility();

    DocumentSet *m_set;
    bool m_syncing = false; // a change of ours, not the user's
};

} // namespace documents
