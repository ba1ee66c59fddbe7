/*
 * Shows the outline as a tree and translates between entry indexes and tree items. Each item
 * carries its entry's index in a data role, and m_items leads from the index back to the item;
 * setEntries rebuilds both together. A chosen item becomes a text position sent out by
 * entryChosen, while selectEntry goes the other way with signals blocked.
 */
#include "navigation/outlineview.h"

#include <QHeaderView>

namespace navigation {

namespace {
constexpr int kEntryRole = Qt::UserRole + 1;

QString label(const OutlineEntry &e) {
    switch (e.kind) {
    case OutlineKind::Package:
        return QStringLiteral("package ") + e.name;
    case OutlineKind::Sub:
        return e.detail.isEmpty() ? e.name : e.name + QLatin1Char(' ') + e.detail;
    case OutlineKind::Module:
        return e.detail + QLatin1Char(' ') + e.name;
    case OutlineKind::Block:
        return e.name + QStringLiteral(" { }");
    case OutlineKind::Data:
        return e.name;
    // The detail holds "head1" without its equals sign, which is put back here.
    case OutlineKind::Heading:
        return QLatin1Char('=') + e.detail + QLatin1Char(' ') + e.name;
    }
    return e.name;
}
} // namespace

OutlineView::OutlineView(QWidget *parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("树型框_本文件"));
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    // The hidden header need not measure text to find its smallest width.
    header()->setMinimumSectionSize(20);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { choose(item); });
    connect(this, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { choose(item); });
}

// A null item counts as -1, and an index outside the current entries sends nothing.
void OutlineView::choose(QTreeWidgetItem *item) {
    const int index = item ? item->data(0, kEntryRole).toInt() : -1;
    if (index >= 0 && index < static_cast<int>(m_entries.size()))
        emit entryChosen(m_entries[static_cast<size_t>(index)].position);
}

void OutlineView::setEntries(const std::vector<OutlineEntry> &entries) {
    if (entries == m_entries && m_items.size() == entries.size())
        return;
    // Rebuilding changes the current item, which listeners must not take for a user's choice.
    // clear() deletes the items, so the pointers in m_items are invalid until the loop below has
    // replaced them.
    const QSignalBlocker block(this);
    clear();
    m_entries = entries;
    m_items.assign(entries.size(), nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        const OutlineEntry &e = entries[i];
        // A parent must come earlier in the list, since its item has to exist already; otherwise
        // the entry goes to the top level.
        QTreeWidgetItem *parent = e.parent >= 0 && static_cast<size_t>(e.parent) < i
                                      ? m_items[static_cast<size_t>(e.parent)]
                                      : nullptr;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, label(e));
        item->setToolTip(0, QStringLiteral("第 %1 行").arg(e.line + 1));
        item->setData(0, kEntryRole, static_cast<int>(i));
        m_items[i] = item;
    }
    expandAll();
}

QTreeWidgetItem *OutlineView::itemFor(int index) const {
    return index >= 0 && index < static_cast<int>(m_items.size())
               ? m_items[static_cast<size_t>(index)]
               : nullptr;
}

void OutlineView::selectEntry(int index) {
    QTreeWidgetItem *item = itemFor(index);
    // Nothing to do if the entry is already current and selected, or if none is wanted and none is
    // current. This also leaves the user's scroll position alone.
    if (item == currentItem() && (!item || item->isSelected()))
        return;
    // Only this widget's own signals are held back; the selection model is a separate object, so
    // the view still repaints.
    const QSignalBlocker block(this);
    if (!item) {
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    setCurrentItem(item);
    scrollToItem(item);
}

int OutlineView::selectedEntry() const {
    const QTreeWidgetItem *item = currentItem();
    // Qt can keep an item current after its selection is cleared, so both are checked before an
    // index is returned.
    return item && item->isSelected() ? item->data(0, kEntryRole).toInt() : -1;
}

} // namespace navigation
