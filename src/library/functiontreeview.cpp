#include "library/functiontreeview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>

namespace library {

namespace {

constexpr QRgb kTextColour = 0x008000; // dark green
constexpr int kFontPixels = 16;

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

QIcon iconFor(int normal, int selected) {
    QIcon icon;
    icon.addPixmap(FunctionTreeView::picture(normal), QIcon::Normal);
    icon.addPixmap(FunctionTreeView::picture(selected), QIcon::Selected);
    return icon;
}

bool hasNextSibling(const QTreeWidgetItem *item) {
    if (QTreeWidgetItem *parent = item->parent())
        return parent->indexOfChild(const_cast<QTreeWidgetItem *>(item)) < parent->childCount() - 1;
    QTreeWidget *tree = item->treeWidget();
    return tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) <
           tree->topLevelItemCount() - 1;
}

} // namespace

FunctionTreeView::FunctionTreeView(QWidget *parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("树型框1"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setExpandsOnDoubleClick(true);
    // Long names scroll sideways instead of being cut short.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);

    QPalette pal = palette();
    pal.setColor(QPalette::Text, QColor::fromRgb(kTextColour));
    pal.setColor(QPalette::Base, Qt::white);
    // The selection is not shown while the tree lacks the keyboard focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor::fromRgb(kTextColour));
    setPalette(pal);
    QFont f = font();
    // A face with the GB2312 characters; fontconfig substitutes an installed one.
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), f.family()});
    f.setPixelSize(kFontPixels);
    f.setWeight(QFont::Normal);
    setFont(f);

    connect(this, &QTreeWidget::itemSelectionChanged, this, &FunctionTreeView::onSelectionChanged);
    connect(this, &QTreeWidget::itemExpanded, this, &FunctionTreeView::onItemExpanded);
}

QPixmap FunctionTreeView::picture(int number) {
    static const QPixmap category = drawCategoryPicture();
    static const QPixmap function = drawFunctionPicture();
    return number == FunctionTree::kFunctionPicture ? function : category;
}

void FunctionTreeView::setModel(FunctionTree tree) {
    clear();
    m_items.clear();
    m_model = std::move(tree);
    const int n = m_model.tree_count();
    m_items.reserve(static_cast<size_t>(n));
    QList<QTreeWidgetItem *> topLevel;
    // Items are built detached and attached in one go: adding them one by one to a shown tree
    // costs a model update each.
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem *item = makeItem(i);
        const int parent = m_model.tree_parent(i);
        if (parent >= 0)
            m_items[parent]->addChild(item);
        else
            topLevel.append(item);
        m_items.push_back(item);
    }
    addTopLevelItems(topLevel);
}

QTreeWidgetItem *FunctionTreeView::makeItem(int index) const {
    auto *item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setText(0, QString::fromUtf8(m_model.tree_text(index)));
    applyLook(item, index);
    return item;
}

void FunctionTreeView::applyLook(QTreeWidgetItem *item, int index) const {
    QFont f = font();
    f.setBold(m_model.isBold(index));
    item->setFont(0, f);
    // Four combinations at most; build each icon once.
    static QIcon icons[2][2];
    const int normal = m_model.image(index) == FunctionTree::kFunctionPicture ? 1 : 0;
    const int selected = m_model.selectedImage(index) == FunctionTree::kFunctionPicture ? 1 : 0;
    if (icons[normal][selected].isNull())
        icons[normal][selected] = iconFor(normal, selected);
    item->setIcon(0, icons[normal][selected]);
}

int FunctionTreeView::tree_add(int parent, const QByteArray &text, int picture) {
    const int index = m_model.tree_add(parent, text, picture);
    QTreeWidgetItem *item = makeItem(index);
    const int realParent = m_model.tree_parent(index);
    m_items.insert(m_items.begin() + index, item);
    if (realParent >= 0)
        m_items[realParent]->addChild(item);
    else
        addTopLevelItem(item);
    return index;
}

void FunctionTreeView::tree_delete(int index) {
    if (!m_model.names_item(index))
        return;
    QTreeWidgetItem *item = m_items[index];
    const int size = m_model.subtreeSize(index);
    // Model and index table first: deleting the item can move the selection, and the handlers of
    // that change read the tree.
    m_items.erase(m_items.begin() + index, m_items.begin() + index + size);
    m_model.tree_delete(index);
    delete item;
}

void FunctionTreeView::tree_set_bold(int index) {
    if (!m_model.names_item(index))
        return;
    m_model.tree_set_bold(index);
    applyLook(m_items[index], index);
}

void FunctionTreeView::tree_set_image(int index, int picture) {
    if (!m_model.names_item(index))
        return;
    m_model.tree_set_image(index, picture);
    applyLook(m_items[index], index);
}

void FunctionTreeView::tree_expand(int index) {
    if (!m_model.tree_has_children(index))
        return;
    QScopedValueRollback quiet(m_quietExpand, true);
    m_items[index]->setExpanded(true);
}

void FunctionTreeView::tree_collapse(int index) {
    if (m_model.names_item(index))
        m_items[index]->setExpanded(false);
}

int FunctionTreeView::indexOf(const QTreeWidgetItem *item) const {
    if (!item)
        return -1;
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

QTreeWidgetItem *FunctionTreeView::itemAtIndex(int index) const {
    return m_model.names_item(index) ? m_items[index] : nullptr;
}

int FunctionTreeView::current_item() const {
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOf(selected.constFirst());
}

void FunctionTreeView::set_current_item(int index) {
    QScopedValueRollback<int> cause(m_cause, Other);
    if (!m_model.names_item(index)) {
        setCurrentItem(nullptr);
        clearSelection();
        return;
    }
    {
        QScopedValueRollback quiet(m_quietExpand, true);
        for (int a = m_model.tree_parent(index); a >= 0; a = m_model.tree_parent(a))
            m_items[a]->setExpanded(true);
    }
    setCurrentItem(m_items[index]);
    scrollToItem(m_items[index]);
}

bool FunctionTreeView::isOnItemLabel(const QPoint &pos) const {
    QTreeWidgetItem *item = itemAt(pos);
    if (!item)
        return false;
    // The item's rectangle starts after its indentation but runs to the column's end; only the
    // picture and the text count.
    const QRect rect = visualItemRect(item);
    const int textWidth = QFontMetrics(item->font(0)).horizontalAdvance(item->text(0));
    const int labelWidth = iconSize().width() + 8 + textWidth + 6;
    return pos.x() >= rect.left() && pos.x() < rect.left() + labelWidth;
}

void FunctionTreeView::onSelectionChanged() {
    if (current_item() >= 0)
        emit selectionChanged(m_cause);
}

void FunctionTreeView::onItemExpanded(QTreeWidgetItem *item) {
    if (!m_quietExpand)
        emit itemExpanding(indexOf(item));
}

void FunctionTreeView::keyPressEvent(QKeyEvent *event) {
    QScopedValueRollback<int> cause(m_cause, Keyboard);
    QTreeWidget::keyPressEvent(event);
}

void FunctionTreeView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        // Only a press on an item's picture or label selects it and raises the event.
        if (isOnItemLabel(event->position().toPoint())) {
            set_current_item(indexOf(itemAt(event->position().toPoint())));
            emit rightClicked();
        }
        event->accept();
        return;
    }
    QScopedValueRollback<int> cause(m_cause, event->button() == Qt::LeftButton ? LeftClick : Other);
    QTreeWidget::mousePressEvent(event);
}

void FunctionTreeView::mouseReleaseEvent(QMouseEvent *event) {
    QScopedValueRollback<int> cause(m_cause, event->button() == Qt::LeftButton ? LeftClick : Other);
    QTreeWidget::mouseReleaseEvent(event);
}

void FunctionTreeView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    {
        QScopedValueRollback<int> cause(m_cause, LeftClick);
        QTreeWidget::mouseDoubleClickEvent(event);
    }
    emit doubleClicked();
}

void FunctionTreeView::contextMenuEvent(QContextMenuEvent *event) {
    event->accept(); // the right-click event above is the only menu trigger
}

void FunctionTreeView::drawBranches(QPainter *painter, const QRect &rect,
                                    const QModelIndex &index) const {
    QTreeWidget::drawBranches(painter, rect, index);
    // NOTE: the Fusion style draws only the expand arrows; the connecting lines are drawn here.
    QTreeWidgetItem *item = itemFromIndex(index);
    if (!item)
        return;
    const int indent = indentation();
    int level = 0;
    for (QTreeWidgetItem *a = item->parent(); a; a = a->parent())
        ++level;
    const int left = rect.right() + 1 - (level + 1) * indent;
    const int midY = rect.center().y();
    const int gap = item->childCount() > 0 ? 5 : 0; // keep clear of the arrow
    painter->save();
    QPen pen(QColor(128, 128, 128));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    const int x = left + level * indent + indent / 2;
    const bool firstOfAll = !item->parent() && indexOfTopLevelItem(item) == 0;
    if (!firstOfAll)
        painter->drawLine(x, rect.top(), x, midY - gap);
    if (hasNextSibling(item))
        painter->drawLine(x, midY + gap, x, rect.bottom());
    painter->drawLine(x + gap, midY, left + (level + 1) * indent, midY);
    int depth = level - 1;
    for (QTreeWidgetItem *a = item->parent(); a; a = a->parent(), --depth)
        if (hasNextSibling(a)) {
            const int ax = left + depth * indent + indent / 2;
            painter->drawLine(ax, rect.top(), ax, rect.bottom());
        }
    painter->restore();
}

} // namespace library
