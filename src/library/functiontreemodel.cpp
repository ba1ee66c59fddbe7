#include "library/functiontreemodel.h"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace library {

namespace {

QPixmap drawCategoryPicture() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    auto window = [&p](int x, int y, int w, int h, bool front) {
        p.setPen(QColor(64, 64, 64));
        p.setBrush(Qt::white);
        p.drawRect(x, y, w - 1, h - 1);
        p.fillRect(x + 1, y + 1, w - 2, 2, front ? QColor(0, 0, 200) : QColor(120, 120, 160));
    };
    window(6, 0, 10, 9, false);
    window(3, 3, 10, 9, false);
    window(0, 6, 11, 10, true);
    // The list in the front window's body.
    p.setPen(QColor(0, 0, 128));
    for (int y = 10; y <= 14; y += 2)
        p.drawLine(2, y, 8, y);
    return pm;
}

QPixmap drawFunctionPicture() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(128, 96, 0));
    p.setBrush(QColor(255, 230, 80));
    p.drawRect(5, 0, 10, 15);
    p.setPen(QColor(90, 90, 90));
    for (int y = 3; y <= 12; y += 3)
        p.drawLine(7, y, 13, y);
    // A dark red arrow coming from the left and bending down.
    p.setRenderHint(QPainter::Antialiasing);
    QPen arrow(QColor(139, 0, 0), 2);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    QPainterPath path(QPointF(6, 4));
    path.lineTo(2, 4);
    path.lineTo(2, 11);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(139, 0, 0));
    p.drawPolygon(QPolygonF({QPointF(-0.5, 10), QPointF(4.5, 10), QPointF(2, 14.5)}));
    return pm;
}

int pictureSlot(int picture) {
    return picture == FunctionTree::kFunctionPicture ? 1 : 0;
}

// Four combinations at most; each icon is built once.
QIcon iconFor(int normal, int selected) {
    static QIcon icons[2][2];
    QIcon &icon = icons[pictureSlot(normal)][pictureSlot(selected)];
    if (icon.isNull()) {
        icon.addPixmap(FunctionTreeModel::picture(normal), QIcon::Normal);
        icon.addPixmap(FunctionTreeModel::picture(selected), QIcon::Selected);
    }
    return icon;
}

} // namespace

FunctionTreeModel::FunctionTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

QPixmap FunctionTreeModel::picture(int number) {
    static const QPixmap category = drawCategoryPicture();
    static const QPixmap function = drawFunctionPicture();
    return number == FunctionTree::kFunctionPicture ? function : category;
}

void FunctionTreeModel::resetTree(FunctionTree tree) {
    beginResetModel();
    m_tree = std::move(tree);
    m_cachedParent = -2;
    endResetModel();
}

int FunctionTreeModel::tree_add(int parent, const QByteArray &text, int picture) {
    if (!m_tree.names_item(parent))
        parent = -1;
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
    if (parent.isValid() && parentItem < 0)
        return {};
    int child;
    if (parentItem == m_cachedParent && row >= m_cachedRow && m_cachedChild >= 0) {
        child = m_cachedChild;
        for (int r = m_cachedRow; r < row && child >= 0; ++r)
            child = m_tree.rowOf(child) + 1 < m_tree.childCount(parentItem)
                        ? child + m_tree.subtreeSize(child)
                        : -1;
    } else {
        child = m_tree.childAt(parentItem, row);
    }
    if (child < 0)
        return {};
    m_cachedParent = parentItem;
    m_cachedRow = row;
    m_cachedChild = child;
    return createIndex(row, 0, quintptr(m_tree.idOf(child)));
}

QModelIndex FunctionTreeModel::parent(const QModelIndex &child) const {
    return modelIndex(m_tree.tree_parent(itemIndex(child)));
}

int FunctionTreeModel::rowCount(const QModelIndex &parent) const {
    if (!parent.isValid())
        return m_tree.childCount(-1);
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
        return iconFor(m_tree.image(item), m_tree.selectedImage(item));
    default:
        return {};
    }
}

Qt::ItemFlags FunctionTreeModel::flags(const QModelIndex &index) const {
    return itemIndex(index) < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace library
