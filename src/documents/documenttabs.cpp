/*
 * Mirrors a DocumentSet as a tab bar in which a tab's index equals the document's index in the
 * set. Changes travel both ways: signals of the set add, remove, select and relabel tabs, while
 * clicks and drags of the user are passed to the set. m_syncing is raised while the bar follows
 * the set, so that Qt's own signals from those changes are not sent back as user actions. Closing
 * is only requested by signal; a tab goes when the set reports the removal.
 */
#include "documents/documenttabs.h"

#include "documents/document.h"
#include "documents/documentset.h"

#include <QMouseEvent>

namespace documents {

DocumentTabs::DocumentTabs(DocumentSet *set, QWidget *parent) : QTabBar(parent), m_set(set) {
    setObjectName(QStringLiteral("文件标签"));
    setAccessibleName(QStringLiteral("打开的文件"));
    setMovable(true);
    setExpanding(false);
    setElideMode(Qt::ElideMiddle);
    setUsesScrollButtons(true);
    setDocumentMode(true);
    setFocusPolicy(Qt::NoFocus);
    m_syncing = true;
    for (Document *document : m_set->documents())
        addTab(labelFor(*document, m_set->isModified(document)));
    // Adding a tab sets only its text; this pass also fills in the tool tips.
    for (Document *document : m_set->documents())
        refresh(document);
    setCurrentIndex(m_set->indexOf(m_set->current()));
    m_syncing = false;
    updateVisibility();

    connect(m_set, &DocumentSet::documentAdded, this, [this](Document *document) {
        m_syncing = true;
        // The set has already inserted the document, so its index there is where the tab belongs,
        // directly after the shown one and not always at the end.
        insertTab(m_set->indexOf(document), labelFor(*document, false));
        refresh(document);
        m_syncing = false;
        updateVisibility();
    });
    connect(m_set, &DocumentSet::documentRemoved, this, [this](Document *document) {
        // Removing a tab can make QTabBar change its current index and emit currentChanged; the
        // flag keeps that from switching documents.
        m_syncing = true;
        // Works because the set emits this before taking the document out of its order, so the
        // index still matches the tab.
        removeTab(m_set->indexOf(document));
        m_syncing = false;
        // The set drops it right after this signal.
        setVisible(count() >= 2);
    });
    connect(m_set, &DocumentSet::currentChanged, this, [this](Document *document) {
        m_syncing = true;
        setCurrentIndex(m_set->indexOf(document));
        m_syncing = false;
    });
    connect(m_set, &DocumentSet::documentChanged, this, &DocumentTabs::refresh);
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        // An index of -1, from a bar without tabs, makes at() return null, which setCurrent()
        // ignores.
        if (!m_syncing)
            m_set->setCurrent(m_set->at(index));
    });
    // QTabBar has already moved the tab when this arrives, so only the set's order has to follow.
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (!m_syncing)
            m_set->move(from, to);
    });
}

// Both marks can appear together: a modified a.pl whose file is gone reads "a.pl *（已删除）".
QString DocumentTabs::labelFor(const Document &document, bool modified) {
    QString text = document.displayName();
    if (modified)
        text += QStringLiteral(" *");
    if (document.deletedOnDisk)
        text += QStringLiteral("（已删除）");
    return text;
}

void DocumentTabs::refresh(Document *document) {
    const int index = m_set->indexOf(document);
    // Skips a document the set no longer holds, and an index for which the bar has no tab yet.
    if (index < 0 || index >= count())
        return;
    setTabText(index, labelFor(*document, m_set->isModified(document)));
    setTabToolTip(index, document->path().isEmpty() ? document->displayName() : document->path());
}

void DocumentTabs::updateVisibility() {
    setVisible(count() >= 2);
}

void DocumentTabs::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::MiddleButton) {
        const int index = tabAt(event->position().toPoint());
        // tabAt() gives -1 beside the tabs and at() turns that into null, so such a click goes on
        // to QTabBar.
        if (Document *document = m_set->at(index)) {
            emit closeRequested(document);
            event->accept();
            return;
        }
    }
    QTabBar::mouseReleaseEvent(event);
}

} // namespace documents
