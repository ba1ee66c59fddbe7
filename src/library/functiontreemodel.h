#pragma once
// The function tree as a Qt item model. It owns the FunctionTree and changes it only through the
// calls below, which tell the views; so the FunctionTree is the one copy of the library's structure
// and a view can never drift from it.

#include "library/functiontree.h"

#include <QAbstractItemModel>
#include <QIcon>

namespace library {

class FunctionTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FunctionTreeModel(QObject *parent = nullptr);

    const FunctionTree &functionTree() const { return m_tree; }
    // Replaces everything with tree (as loaded from a tree index file).
    void resetTree(FunctionTree tree);

    int tree_add(int parent, const QByteArray &text, int picture);
    void tree_delete(int index);
    void tree_set_bold(int index);
    void tree_set_image(int index, int picture);

    // Between item indices and model indices; -1 and an invalid index stand for no item.
    QModelIndex modelIndex(int itemIndex) const;
    int itemIndex(const QModelIndex &index) const;

    // The two pictures, drawn 16 x 16 in the tree: 0 category, 1 function.
    static QIcon picture(int number);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void itemChanged(int index);

    FunctionTree m_tree;
    // The last child looked up: views ask for the children of one parent in row order, and
    // FunctionTree::childAt walks the earlier siblings, so the next row starts from here.
    mutable int m_cachedParent = -2;
    mutable int m_cachedRow = 0;
    mutable int m_cachedChild = -1;
};

} // namespace library
