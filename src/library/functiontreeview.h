#pragma once
// The function tree control (树型框1): shows a FunctionTree and keeps it as its model, so item
// indices are always the current pre-order numbering. It raises the events the library browser
// handles: selection changed with its cause, double click, item expanding and right click.

#include "library/functiontree.h"

#include <QTreeWidget>
#include <vector>

namespace library {

class FunctionTreeView : public QTreeWidget {
    Q_OBJECT
    // The selected item's index, -1 for none. Writing an index that names no item clears the
    // selection; writing one that does selects it (cause 2) and expands its ancestors.
    Q_PROPERTY(int currentItem READ current_item WRITE set_current_item)
public:
    enum SelectionCause { Keyboard = 0, LeftClick = 1, Other = 2 };

    explicit FunctionTreeView(QWidget *parent = nullptr);

    const FunctionTree &model() const { return m_model; }
    // Replaces everything with tree (as loaded from a tree index file).
    void setModel(FunctionTree tree);

    int tree_count() const { return m_model.tree_count(); }
    QByteArray tree_text(int index) const { return m_model.tree_text(index); }
    int tree_parent(int index) const { return m_model.tree_parent(index); }
    bool tree_has_children(int index) const { return m_model.tree_has_children(index); }
    int tree_add(int parent, const QByteArray &text, int picture = 0);
    void tree_delete(int index);
    void tree_set_bold(int index);
    void tree_set_image(int index, int picture);
    // One level; no item-expanding event is raised for these.
    void tree_expand(int index);
    void tree_collapse(int index);

    int current_item() const;
    void set_current_item(int index);

    // The item's index, -1 for none (or an item not in this tree).
    int indexOf(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *itemAtIndex(int index) const;
    // True when pos (viewport coordinates) lies on an item's picture or label.
    bool isOnItemLabel(const QPoint &pos) const;

    // The two pictures, 16 x 16: 0 category, 1 function.
    static QPixmap picture(int number);

signals:
    void selectionChanged(int cause);
    void doubleClicked();
    void itemExpanding(int index);
    void rightClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;

private:
    QTreeWidgetItem *makeItem(int index) const;
    void applyLook(QTreeWidgetItem *item, int index) const;
    void onSelectionChanged();
    void onItemExpanded(QTreeWidgetItem *item);

    FunctionTree m_model;
    std::vector<QTreeWidgetItem *> m_items; // by item index, parallel to m_model
    int m_cause = Other;                    // cause of a selection change happening now
    bool m_quietExpand = false;             // expansions made by the program raise no event
};

} // namespace library
