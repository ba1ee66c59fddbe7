#pragma once
// The function tree control (树型框1): a tree view over a FunctionTreeModel, so item indices are
// always the current pre-order numbering. It raises the events the library browser handles:
// selection changed with its cause, double click, item expanding and right click.

#include "library/functiontreemodel.h"

#include <QTreeView>

namespace library {

class FunctionTreeView : public QTreeView {
    Q_OBJECT
    // The selected item's index, -1 for none. Writing an index that names no item clears the
    // selection; writing one that does selects it (cause 2) and expands its ancestors.
    Q_PROPERTY(int currentItem READ current_item WRITE set_current_item)
public:
    enum SelectionCause { Keyboard = 0, LeftClick = 1, Other = 2 };

    explicit FunctionTreeView(QWidget *parent = nullptr);

    const FunctionTree &functionTree() const { return m_treeModel->functionTree(); }
    FunctionTreeModel *treeModel() const { return m_treeModel; }
    // Replaces everything with tree (as loaded from a tree index file).
    void loadTree(FunctionTree tree);

    int tree_count() const { return functionTree().tree_count(); }
    QByteArray tree_text(int index) const { return functionTree().tree_text(index); }
    int tree_parent(int index) const { return functionTree().tree_parent(index); }
    bool tree_has_children(int index) const { return functionTree().tree_has_children(index); }
    int tree_add(int parent, const QByteArray &text, int picture = 0);
    void tree_delete(int index);
    void tree_set_bold(int index);
    void tree_set_image(int index, int picture);
    // One level; no item-expanding event is raised for these.
    void tree_expand(int index);
    void tree_collapse(int index);
    bool isItemExpanded(int index) const;

    int current_item() const;
    void set_current_item(int index);

    // Between item indices and the view's model indices; -1 and invalid stand for no item.
    QModelIndex modelIndexOf(int itemIndex) const { return m_treeModel->modelIndex(itemIndex); }
    int itemIndexOf(const QModelIndex &index) const { return m_treeModel->itemIndex(index); }
    // The item's row rectangle in viewport coordinates (empty when it is not shown).
    QRect itemRect(int itemIndex) const { return visualRect(modelIndexOf(itemIndex)); }
    // True when pos (viewport coordinates) lies on an item's picture or label.
    bool isOnItemLabel(const QPoint &pos) const;

signals:
    // Named apart from QAbstractItemView's own selectionChanged and doubleClicked.
    void treeSelectionChanged(int cause);
    void treeDoubleClicked();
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
    void onSelectionChanged();
    void onExpanded(const QModelIndex &index);
    bool hasNextSibling(const QModelIndex &index) const;

    FunctionTreeModel *m_treeModel;
    int m_cause = Other;        // cause of a selection change happening now
    bool m_quietExpand = false; // expansions made by the program raise no event
};

} // namespace library
