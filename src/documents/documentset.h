#pragma once
// The open documents, shown one at a time in the one code editor view: switching puts another
// Scintilla document under the view and brings back its caret, scroll position and folds.

#include "documents/document.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace editor {
class EditorControl;
}

namespace documents {

class Document;

class DocumentSet : public QObject {
    Q_OBJECT
public:
    // Readies a document new to the view: what Scintilla keeps per document (code page, lexer,
    // keywords, tab width, line ends) rather than per view.
    using Prepare = std::function<void(editor::EditorControl &)>;

    // The document the view shows now becomes the first one.
    DocumentSet(editor::EditorControl *view, Prepare prepare, QObject *parent = nullptr);
    ~DocumentSet() override;

    editor::EditorControl *view() const;
    Document *current() const { return m_current; }
    // In tab order.
    const std::vector<Document *> &documents() const { return m_order; }
    int indexOf(const Document *document) const;
    Document *at(int index) const;
    int count() const { return static_cast<int>(m_order.size()); }

    // A new empty document after the current one; not made current.
    Document *create();
    void setCurrent(Document *document);
    // Releases a document; when it was current, its neighbour becomes current. The last one is
    // never closed (refused with false).
    bool close(Document *document);
    // Moves a document in the tab order.
    void move(int from, int to);
    // The document open for this file (a link or another spelling of the path finds it).
    Document *findByPath(const QString &path) const;
    // Whether a document is still open (for holders of a plain pointer).
    bool contains(const Document *document) const;
    // Runs fn with document shown in the view, then shows the current one again, without any
    // signal: for marks that belong to a document that is not current. False when it is closed.
    bool withDocument(Document *document, const std::function<void()> &fn);
    // Whether a document differs from its file; asks the view for the current one.
    bool isModified(Document *document) const;
    // A new text never edited: the first file opened takes its place.
    bool isUntouched(Document *document) const;

    // Caret, selection, scroll and folds of a document: live for the current one.
    Document::ViewState viewState(Document *document) const;
    // Puts them back now for the current document, else when it is next shown.
    void setViewState(Document *document, const Document::ViewState &state);

    // Call when a document's name, modified or deleted state has changed.
    void notifyChanged(Document *document);

signals:
    // Before the view changes to another document (the old one's text is still shown).
    void aboutToSwitch(documents::Document *from);
    void currentChanged(documents::Document *document);
    void documentAdded(documents::Document *document);
    // Right before it is released.
    void documentRemoved(documents::Document *document);
    // Its name, modified or deleted state changed.
    void documentChanged(documents::Document *document);
    void documentMoved(int from, int to);

private:
    Document::ViewState captureViewState() const;
    void saveViewState(Document *document);
    void restoreViewState(Document *document);
    void show(Document *document);

    QPointer<editor::EditorControl> m_view;
    Prepare m_prepare;
    std::vector<std::unique_ptr<Document>> m_owned;
    std::vector<Document *> m_order;
    Document *m_current = nullptr;
};

// The canonical form of a path, for comparing files: links resolved where the file exists.
QString canonical_path(const QString &path);

} // namespace documents
