/*
 * Presents the pre-order tree to Qt views and translates between its item numbers and model
 * indices. A model index carries the item's identity, which is turned back into the current item
 * number on each use, so it still fits after items have moved. Structural changes run between Qt's
 * begin and end calls, and they drop the remembered child position before the end call, because
 * views may ask for indices again from there.
 */
#include "library/functiontreemodel.h"

#include "platform/resourceicons.h"

#include <QFont>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>

namespace library {

namespace {

// Draws the item's normal picture, and its selected picture while the item is selected. The two
// come from vector sources, so they stay sharp at every scale (a high-DPI request reaches pixmap()
// in device pixels); the selected one is shown as it is, not tinted as a selected icon would be.
class TreePictureEngine : public QIconEngine {
public:
    TreePictureEngine(QIcon normal, QIcon selected)
        : m_normal(std::move(normal)), m_selected(std::move(selected)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        pick(mode).paint(painter, rect, Qt::AlignCenter, drawn(mode), state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return pick(mode).pixmap(size, drawn(mode), state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return pick(mode).actualSize(size, drawn(mode), state);
    }
    bool isNull() override { return m_normal.isNull() && m_selected.isNull(); }
    QIconEngine *clone() const override { return new TreePictureEngine(m_normal, m_selected); }

private:
    // The disabled and active modes use the normal picture and keep their mode, so the style can
    // still alter them; a selected item swaps the picture and is then drawn in normal mode.
    const QIcon &pick(QIcon::Mode mode) const {
        return mode == QIcon::Selected ? m_selected : m_normal;
    }
    static QIcon::Mode drawn(QIcon::Mode mode) {
        return mode == QIcon::Selected ? QIcon::Normal : mode;
    }

    QIcon m_normal;
    QIcon m_selected;
};

// Folds any other picture number to the category, as picture() does, which also keeps the array
// subscripts in iconFor within 0 and 1.
int pictureSlot(int picture) {
    return picture == FunctionTree::kFunctionPicture ? 1 : 0;
}

// Four combinations at most; each icon is built once.
QIcon iconFor(int normal, int selected) {
    static QIcon icons[2][2];
    // Taken by reference, so that the icon built below stays in the table for the next call.
    QIcon &icon = icons[pictureSlot(normal)][pictureSlot(selected)];
    if (icon.isNull())
        icon = QIcon(new TreePictureEngine(FunctionTreeModel::picture(normal),
                                           FunctionTreeModel::picture(selected)));
    return icon;
}

} // namespace

FunctionTreeModel::FunctionTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

QIcon FunctionTreeModel::picture(int number) {
    // A category is what the desktop shows as a folder; a function has no standard picture.
    static const QIcon category = platform::themed_icon("folder", "tree-category");
    static const QIcon function = platform::themed_icon(nullptr, "tree-function");
    return number == FunctionTree::kFunctionPicture ? function : category;
}

void FunctionTreeModel::resetTree(FunctionTree tree) {
    beginResetModel();
    m_tree = std::move(tree);
    // No lookup can match -2, since -1 stands for the top level and real parents start at 0.
    m_cachedParent = -2;
    endResetModel();
}

int FunctionTreeModel::tree_add(int parent, const QByteArray &text, int picture) {
    // The tree would make the same substitution, but the row and the parent index announced to the
    // views must already agree with it.
    if (!m_tree.names_item(parent))
        parent = -1;
    // A new item becomes the last child, so its row equals the present child count.
    const int row = m_tree.childCount(parent);
    beginInsertRows(modelIndex(parent), row, row);
    const int index = m_tree.tree_add(parent, text, picture);
    m_cachedParent = -2;
    endInsertRows();
    return index;
}

void FunctionTreeModel::tree_delete(int index) {
    if (!m_tree.names_item(index))
        return;
    // Row and parent have to be taken while the item still exists. One row is announced even for a
    // whole subtree, as the descendants go with their root.
    const int row = m_tree.rowOf(index);
    beginRemoveRows(modelIndex(m_tree.tree_parent(index)), row, row);
    m_tree.tree_delete(index);
    m_cachedParent = -2;
    endRemoveRows();
}

void FunctionTreeModel::tree_set_bold(int index) {
    m_tree.tree_set_bold(index);
    itemChanged(index);
}

void FunctionTreeModel::tree_set_image(int index, int picture) {
    m_tree.tree_set_image(index, picture);
    itemChanged(index);
}

void FunctionTreeModel::itemChanged(int index) {
    const QModelIndex changed = modelIndex(index);
    if (changed.isValid())
        emit dataChanged(changed, changed, {Qt::FontRole, Qt::DecorationRole});
}

QModelIndex FunctionTreeModel::modelIndex(int itemIndex) const {
    if (!m_tree.names_item(itemIndex))
        return {};
    // The identity is stored instead of the item number because Qt does not rewrite the indices it
    // keeps below a shifted item; those must go on naming the same item.
    return createIndex(m_tree.rowOf(itemIndex), 0, quintptr(m_tree.idOf(itemIndex)));
}

int FunctionTreeModel::itemIndex(const QModelIndex &index) const {
    if (!index.isValid() || index.model() != this)
        return -1;
    return m_tree.indexOfId(static_cast<FunctionTree::ItemId>(index.internalId()));
}

QModelIndex FunctionTreeModel::index(int row, int column, const QModelIndex &parent) const {
    if (column != 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const int parentItem = parent.isValid() ? itemIndex(parent) : -1;
    // A parent that has been deleted also yields -1, which would otherwise be taken for the top
    // level.
    if (parent.isValid() && parentItem < 0)
        return {};
    int child;
    // Walks on from the remembered child if the wanted row is the same or a later one. With row 3
    // remembered at item 10 and that item's subtree size 4, row 4 is item 14. An earlier row, or a
    // negative one, is left to childAt.
    if (parentItem == m_cachedParent && row >= m_cachedRow && m_cachedChild >= 0) {
        child = m_cachedChild;
        // The walk ends with -1 once there is no further sibling; without that test it would run
        // on into items outside this parent.
        for (int r = m_cachedRow; r < row && child >= 0; ++r)
            child = m_tree.rowOf(child) + 1 < m_tree.childCount(parentItem)
                        ? child + m_tree.subtreeSize(child)
                        : -1;
    } else {
        child = m_tree.childAt(parentItem, row);
    }
    if (child < 0)
        return {};
    // Only a child that was found is remembered, so a request past the end leaves the last good
    // position in place.
    m_cachedParent = parentItem;
    m_cachedRow = row;
    m_cachedChild = child;
    return createIndex(row, 0, quintptr(m_tree.idOf(child)));
}

QModelIndex FunctionTreeModel::parent(const QModelIndex &child) const {
    // For a top-level item the tree gives -1, which modelIndex turns into the invalid index that
    // Qt expects for the root.
    return modelIndex(m_tree.tree_parent(itemIndex(child)));
}

int FunctionTreeModel::rowCount(const QModelIndex &parent) const {
    if (!parent.isValid())
        return m_tree.childCount(-1);
    // By Qt's convention only column 0 has children.
    if (parent.column() != 0)
        return 0;
    const int item = itemIndex(parent);
    return item < 0 ? 0 : m_tree.childCount(item);
}

int FunctionTreeModel::columnCount(const QModelIndex &) const {
    return 1;
}

bool FunctionTreeModel::hasChildren(const QModelIndex &parent) const {
    return rowCount(parent) > 0;
}

QVariant FunctionTreeModel::data(const QModelIndex &index, int role) const {
    const int item = itemIndex(index);
    if (item < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(m_tree.tree_text(item));
    case Qt::FontRole:
        if (m_tree.isBold(item)) {
            // Only the weight is set; the view's font gives the rest.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::DecorationRole:
        // One icon holds both pictures, and the view's drawing mode picks between them, so a
        // change of selection needs no new data.
        return iconFor(m_tree.image(item), m_tree.selectedImage(item));
    default:
        return {};
    }
}

Qt::ItemFlags FunctionTreeModel::flags(const QModelIndex &index) const {
    return itemIndex(index) < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace library
