#pragma once
// The "本文件" page: the outline of the current document as a tree. A click (or Enter) on an
// entry asks to go there; the entry at the caret is selected without asking anything.

#include "navigation/outline.h"

#include <QTreeWidget>
#include <vector>

namespace navigation {

class OutlineView : public QTreeWidget {
    Q_OBJECT
public:
    explicit OutlineView(QWidget *parent = nullptr);

    // Shows the entries; the same entries again change nothing (selection and scroll stay).
    void setEntries(const std::vector<OutlineEntry> &entries);
    const std::vector<OutlineEntry> &entries() const { return m_entries; }
    // Selects the entry of index (-1: none), without the entryChosen signal.
    void selectEntry(int index);
    int selectedEntry() const;
    QTreeWidgetItem *itemFor(int index) const;

signals:
    void entryChosen(long position);

private:
    void choose(QTreeWidgetItem *item);

    std::vector<OutlineEntry> m_entries;
    std::vector<QTreeWidgetItem *> m_items; // by entry index
};

} // namespace navigation
