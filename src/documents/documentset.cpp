/*
 * Keeps several Scintilla documents alive and puts one at a time under a single editor view. The
 * view is only reliable for the document it shows, so leaving one copies its selection, scroll,
 * folds, encoding and modified flag into its Document, and coming back replays them. Ownership
 * lies in m_owned, while m_order holds plain pointers in tab order and m_current names the shown
 * one. Each Document also stands for one Scintilla reference, taken when it is added and released
 * in close() or the destructor.
 */
#include "documents/documentset.h"

#include "documents/document.h"
#include "editor/editorcontrol.h"

#include <QFileInfo>
#include <algorithm>

namespace documents {

using SB = QsciScintillaBase;

// canonicalFilePath() is empty for a file that does not exist, so such a path falls back to its
// absolute form and can still be compared.
QString canonical_path(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

DocumentSet::DocumentSet(editor::EditorControl *view, Prepare prepare, QObject *parent)
    : QObject(parent), m_view(view), m_prepare(std::move(prepare)) {
    // The view's own document: hold a reference of it like every other.
    void *first = reinterpret_cast<void *>(m_view->send(SB::SCI_GETDOCPOINTER));
    // The view drops its own reference when another document is shown. Without this extra one the
    // text would be freed at the first switch.
    m_view->send(SB::SCI_ADDREFDOCUMENT, 0, reinterpret_cast<long>(first));
    auto document = std::make_unique<Document>(first, 1, this);
    document->encoding = m_view->encoding();
    m_current = document.get();
    m_order.push_back(document.get());
    m_owned.push_back(std::move(document));
}

DocumentSet::~DocumentSet() {
    // m_view is a QPointer, so it turns null when the view is destroyed before the set.
    if (!m_view)
        return; // the view went first and took its document along
    for (const auto &document : m_owned)
        if (document.get() != m_current)
            m_view->send(SB::SCI_RELEASEDOCUMENT, 0,
                         reinterpret_cast<long>(document->sciDocument()));
    // The view holds the current one; our reference goes with the view's.
    if (m_current)
        m_view->send(SB::SCI_RELEASEDOCUMENT, 0, reinterpret_cast<long>(m_current->sciDocument()));
}

editor::EditorControl *DocumentSet::view() const {
    return m_view;
}

int DocumentSet::indexOf(const Document *document) const {
    const auto it = std::find(m_order.begin(), m_order.end(), document);
    return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

Document *DocumentSet::at(int index) const {
    return index >= 0 && index < count() ? m_order[index] : nullptr;
}

// Compares pointers without following them, so a pointer to a closed document can be asked about.
// Null gives false.
bool DocumentSet::contains(const Document *document) const {
    return document && indexOf(document) >= 0;
}

Document *DocumentSet::create() {
    // NOTE: SCI_CREATEDOCUMENT leaves the view's folds in a state no later fold takes hold in;
    // a null document pointer makes the view create one itself, which is then held like the rest.
    Document *shown = m_current;
    // The new document has to pass through the view to be set up, so the shown one's state is
    // saved first and replayed at the end. Painting is off in between to hide the swap.
    saveViewState(shown);
    const bool updates = m_view->view()->updatesEnabled();
    m_view->view()->setUpdatesEnabled(false);
    m_view->send(SB::SCI_SETDOCPOINTER, 0, 0);
    void *sci = reinterpret_cast<void *>(m_view->send(SB::SCI_GETDOCPOINTER));
    // Taken while the view still shows the new document; show(shown) below drops the view's
    // reference and would otherwise free it.
    m_view->send(SB::SCI_ADDREFDOCUMENT, 0, reinterpret_cast<long>(sci));
    // 未命名N: the lowest number no other new text shows.
    int number = 1;
    // With untitled texts 1 and 3 open, 1 is taken and 2 is free, so the new one gets 2. Documents
    // that have a path don't hold a number.
    while (std::any_of(m_order.begin(), m_order.end(), [number](const Document *d) {
        return d->path().isEmpty() && d->untitledNumber() == number;
    }))
        ++number;
    auto document = std::make_unique<Document>(sci, number, this);
    // The plain pointer stays valid after the move and when m_owned grows, since only the
    // unique_ptr changes place, not the Document.
    Document *created = document.get();
    m_owned.push_back(std::move(document));
    m_order.insert(m_order.begin() + indexOf(shown) + 1, created);
    // Code page, lexer and the like belong to the document.
    if (m_prepare)
        m_prepare(*m_view);
    created->encoding = m_view->encoding();
    // Whatever the preparation did must not count as an edit: the document starts with nothing to
    // undo, which isUntouched() relies on, and at its save point, so it reads as unmodified.
    m_view->send(SB::SCI_EMPTYUNDOBUFFER);
    m_view->send(SB::SCI_SETSAVEPOINT);
    show(shown);
    restoreViewState(shown);
    m_view->view()->setUpdatesEnabled(updates);
    emit documentAdded(created);
    return created;
}

Document::ViewState DocumentSet::captureViewState() const {
    Document::ViewState state;
    state.anchor = m_view->send(SB::SCI_GETANCHOR);
    state.caret = m_view->send(SB::SCI_GETCURRENTPOS);
    state.firstVisibleLine = m_view->send(SB::SCI_GETFIRSTVISIBLELINE);
    state.xOffset = m_view->send(SB::SCI_GETXOFFSET);
    state.foldedLines.clear();
    // Each search starts one line past the last hit and ends on -1. With folds at 3 and 10 it asks
    // from 0, 4 and 11, so the list comes out ascending, as restoreViewState() needs.
    for (long line = m_view->send(SB::SCI_CONTRACTEDFOLDNEXT, 0); line >= 0;
         line = m_view->send(SB::SCI_CONTRACTEDFOLDNEXT, static_cast<unsigned long>(line + 1)))
        state.foldedLines.push_back(line);
    return state;
}

// The stored state of the current document is only as fresh as the last switch, so that one is
// read from the view instead.
Document::ViewState DocumentSet::viewState(Document *document) const {
    return document == m_current ? captureViewState() : document->view;
}

void DocumentSet::setViewState(Document *document, const Document::ViewState &state) {
    document->view = state;
    if (document == m_current)
        restoreViewState(document);
}

void DocumentSet::saveViewState(Document *document) {
    document->view = captureViewState();
    document->encoding = m_view->encoding();
    document->textModified = m_view->send(SB::SCI_GETMODIFY) != 0;
}

// Expects the document to be in the view already. The order matters: folding changes which lines
// are displayed, and SCI_SETSEL scrolls the caret into view, so the saved scroll position is set
// after both.
void DocumentSet::restoreViewState(Document *document) {
    const Document::ViewState &state = document->view;
    m_view->setEncoding(document->encoding);
    if (!state.foldedLines.empty()) {
        // Fold levels come from the lexer, which styles lazily: up to the last fold first.
        const long end = m_view->send(SB::SCI_GETLINEENDPOSITION,
                                      static_cast<unsigned long>(state.foldedLines.back() + 1));
        m_view->send(SB::SCI_COLOURISE, 0, end);
        for (long line : state.foldedLines)
            m_view->send(SB::SCI_FOLDLINE, static_cast<unsigned long>(line),
                         SB::SC_FOLDACTION_CONTRACT);
    }
    m_view->send(SB::SCI_SETSEL, static_cast<unsigned long>(state.anchor), state.caret);
    m_view->send(SB::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(state.firstVisibleLine));
    m_view->send(SB::SCI_SETXOFFSET, static_cast<unsigned long>(state.xOffset));
}

void DocumentSet::show(Document *document) {
    m_view->send(SB::SCI_SETDOCPOINTER, 0, reinterpret_cast<long>(document->sciDocument()));
}

// Unknown, closed and already current documents are ignored without a signal. Listeners of
// aboutToSwitch run before anything is saved, so they still find the old text and m_current in
// place; those of currentChanged run when the new view state is complete.
void DocumentSet::setCurrent(Document *document) {
    if (!contains(document) || document == m_current)
        return;
    emit aboutToSwitch(m_current);
    saveViewState(m_current);
    show(document);
    m_current = document;
    restoreViewState(document);
    emit currentChanged(document);
}

// m_current keeps naming the old document while fn runs, so viewState() or isModified() called for
// it from inside fn would read the text of the temporarily shown one.
bool DocumentSet::withDocument(Document *document, const std::function<void()> &fn) {
    if (!contains(document))
        return false;
    if (document == m_current) {
        fn();
        return true;
    }
    Document *shown = m_current;
    saveViewState(shown);
    // The earlier value is put back rather than plain true, so a caller that had already turned
    // painting off keeps it off.
    const bool updates = m_view->view()->updatesEnabled();
    m_view->view()->setUpdatesEnabled(false);
    const text::Encoding encoding = m_view->encoding();
    show(document);
    m_view->setEncoding(document->encoding);
    fn();
    // fn may have changed the encoding or the text, and the view can tell only while this document
    // is still shown.
    document->encoding = m_view->encoding();
    document->textModified = m_view->send(SB::SCI_GETMODIFY) != 0;
    show(shown);
    m_view->setEncoding(encoding);
    restoreViewState(shown);
    m_view->view()->setUpdatesEnabled(updates);
    return true;
}

bool DocumentSet::close(Document *document) {
    if (!contains(document) || count() == 1)
        return false;
    if (document == m_current) {
        const int index = indexOf(document);
        // Takes the right neighbour, or the left one at the end: of three documents, closing index
        // 0 shows index 1, and closing index 2 also shows index 1. Switching first means the
        // released document is no longer in the view.
        setCurrent(at(index + 1 < count() ? index + 1 : index - 1));
    }
    // Emitted while the document is still in m_order, so listeners can look up its index;
    // DocumentTabs does so to find the tab.
    emit documentRemoved(document);
    m_order.erase(m_order.begin() + indexOf(document));
    m_view->send(SB::SCI_RELEASEDOCUMENT, 0, reinterpret_cast<long>(document->sciDocument()));
    const auto it = std::find_if(m_owned.begin(), m_owned.end(),
                                 [document](const auto &owned) { return owned.get() == document; });
    m_owned.erase(it);
    return true;
}

void DocumentSet::move(int from, int to) {
    if (from == to || !at(from) || !at(to))
        return;
    Document *document = m_order[from];
    m_order.erase(m_order.begin() + from);
    // to is the final index, counted after the removal: moving 0 to 2 in A B C leaves B C after
    // the erase, then gives B C A.
    m_order.insert(m_order.begin() + to, document);
    emit documentMoved(from, to);
}

Document *DocumentSet::findByPath(const QString &path) const {
    if (path.isEmpty())
        return nullptr;
    const QString wanted = canonical_path(path);
    // Both sides are made canonical at each call, and untitled texts are passed over because they
    // have no path to compare.
    for (Document *document : m_order)
        if (!document->path().isEmpty() && canonical_path(document->path()) == wanted)
            return document;
    return nullptr;
}

bool DocumentSet::isModified(Document *document) const {
    // The view can be asked only about the text it shows. An encoding change is no text edit, so
    // Scintilla doesn't report it and the flag is added here.
    if (document == m_current)
        return m_view->send(SB::SCI_GETMODIFY) != 0 || document->encodingChanged;
    return document->isModified();
}

bool DocumentSet::isUntouched(Document *document) const {
    // Only the current one is asked about; its undo history tells whether it was ever edited.
    if (document != m_current || !document->path().isEmpty() || isModified(document))
        return false;
    return m_view->send(SB::SCI_CANUNDO) == 0;
}

void DocumentSet::notifyChanged(Document *document) {
    if (contains(document))
        emit documentChanged(document);
}

} // namespace documents
