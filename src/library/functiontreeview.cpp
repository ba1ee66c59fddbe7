/*
 * Shows the function tree, forwards edits to its model and reports what the user does through
 * signals. Two members carry context into the signal handlers: m_cause says what led to a
 * selection change, and m_quietExpand keeps expansions made by code from being reported. Both are
 * set by scoped rollbacks around the calls that trigger Qt's signals, which arrive before those
 * calls return, so nested calls restore the outer value.
 */
#include "library/functiontreeview.h"

#include "platform/fonts.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>

namespace library {

namespace {

// There is no alpha byte here; QColor::fromRgb ignores alpha and gives an opaque colour.
constexpr QRgb kTextColour = 0x008000; // dark green
constexpr int kFontPixels = 16;

} // namespace

FunctionTreeView::FunctionTreeView(QWidget *parent)
    : QTreeView(parent), m_treeModel(new FunctionTreeModel(this)) {
    setObjectName(QStringLiteral("树型框1"));
    setModel(m_treeModel);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    // Lets the view measure one row and use its height for the rest, which matters for a large
    // tree.
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setExpandsOnDoubleClick(true);

    QPalette pal = palette();
    pal.setColor(QPalette::Text, QColor::fromRgb(kTextColour));
    pal.setColor(QPalette::Base, Qt::white);
    // The selection is not shown while the tree lacks the keyboard focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    // The text colour has to follow the highlight: a style's usual white would vanish on the white
    // background set above.
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor::fromRgb(kTextColour));
    setPalette(pal);
    QFont f = font();
    // Latin letters in the window's font, Chinese ones from the window's one CJK face.
    f.setFamilies({f.family(), QString::fromLatin1(platform::kChineseFace)});
    f.setPixelSize(kFontPixels);
    f.setWeight(QFont::Normal);
    setFont(f);
    // Long names scroll sideways instead of being cut short. The hidden header is given its
    // smallest width, so that it measures no text in a font of its own.
    header()->setMinimumSectionSize(kFontPixels);
    header()->setStretchLastSection(false);
    // The column grows to its widest content, which gives the view something to scroll sideways.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);

    // This must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FunctionTreeView::onSelectionChanged);
    connect(this, &QTreeView::expanded, this, &FunctionTreeView::onExpanded);
}

void FunctionTreeView::loadTree(FunctionTree tree) {
    m_treeModel->resetTree(std::move(tree));
}

int FunctionTreeView::tree_add(int parent, const QByteArray &text, int picture) {
    return m_treeModel->tree_add(parent, text, picture);
}

void FunctionTreeView::tree_delete(int index) {
    m_treeModel->tree_delete(index);
}

void FunctionTreeView::tree_set_bold(int index) {
    m_treeModel->tree_set_bold(index);
}

void FunctionTreeView::tree_set_image(int index, int picture) {
    m_treeModel->tree_set_image(index, picture);
}

void FunctionTreeView::tree_expand(int index) {
    if (!functionTree().tree_has_children(index))
        return;
    QScopedValueRollback quiet(m_quietExpand, true);
    expand(modelIndexOf(index));
}

void FunctionTreeView::tree_collapse(int index) {
    if (functionTree().names_item(index))
        collapse(modelIndexOf(index));
}

bool FunctionTreeView::isItemExpanded(int index) const {
    return isExpanded(modelIndexOf(index));
}

// Reads the selection and not Qt's current index, which can remain on an item that is no longer
// selected.
int FunctionTreeView::current_item() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : itemIndexOf(selected.constFirst());
}

void FunctionTreeView::set_current_item(int index) {
    // A selection made by code is reported as Other even when it is made inside a mouse or key
    // handler, whose own cause returns afterwards.
    QScopedValueRollback<int> cause(m_cause, Other);
    if (!functionTree().names_item(index)) {
        // An index that names no item empties the selection. onSelectionChanged then finds no item
        // and stays silent.
        selectionModel()->clear();
        return;
    }
    {
        QScopedValueRollback quiet(m_quietExpand, true);
        // The ancestors are opened first, since scrollTo can only reach a row that is laid out.
        // These expansions raise no itemExpanding.
        for (int a = tree_parent(index); a >= 0; a = tree_parent(a))
            expand(modelIndexOf(a));
    }
    const QModelIndex target = modelIndexOf(index);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollTo(target);
}

bool FunctionTreeView::isOnItemLabel(const QPoint &pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return false;
    // The item's rectangle starts after its indentation but runs to the column's end; only the
    // picture and the text count.
    const QRect rect = visualRect(index);
    // The model's font sets at most the bold weight. Resolving it against the view's font fills in
    // family and size, so that bold names are measured at their real width.
    const QFont itemFont = index.data(Qt::FontRole).value<QFont>().resolve(font());
    const int textWidth = QFontMetrics(itemFont).horizontalAdvance(index.data().toString());
    // Picture, gap, text and a small margin: with 16 pixel icons, a text of 40 pixels gives 16 + 8
    // + 40 + 6 = 70, so offsets 0 to 69 from the left edge count as the label.
    const int labelWidth = iconSize().width() + 8 + textWidth + 6;
    return pos.x() >= rect.left() && pos.x() < rect.left() + labelWidth;
}

void FunctionTreeView::onSelectionChanged() {
    // A change that leaves nothing selected raises no signal.
    if (current_item() >= 0)
        emit treeSelectionChanged(m_cause);
}

void FunctionTreeView::onExpanded(const QModelIndex &index) {
    if (!m_quietExpand)
        emit itemExpanding(itemIndexOf(index));
}

void FunctionTreeView::keyPressEvent(QKeyEvent *event) {
    // The base class moves the selection within its handler, so the cause has to be set around
    // that call.
    QScopedValueRollback<int> cause(m_cause, Keyboard);
    QTreeView::keyPressEvent(event);
}

void FunctionTreeView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        // Only a press on an item's picture or label selects it and raises the event.
        const QPoint pos = event->position().toPoint();
        // Right presses do not reach the base class, so one beside a label leaves the selection as
        // it was. On a label the item is selected first, so that a receiver of rightClicked finds
        // it through current_item.
        if (isOnItemLabel(pos)) {
            set_current_item(itemIndexOf(indexAt(pos)));
            emit rightClicked();
        }
        event->accept();
        return;
    }
    QScopedValueRollback<int> cause(m_cause, event->button() == Qt::LeftButton ? LeftClick : Other);
    QTreeView::mousePressEvent(event);
}

void FunctionTreeView::mouseReleaseEvent(QMouseEvent *event) {
    // The base class can also change the selection on release, so the cause is needed here as
    // well.
    QScopedValueRollback<int> cause(m_cause, event->button() == Qt::LeftButton ? LeftClick : Other);
    QTreeView::mouseReleaseEvent(event);
}

void FunctionTreeView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    {
        QScopedValueRollback<int> cause(m_cause, LeftClick);
        QTreeView::mouseDoubleClickEvent(event);
    }
    // Raised after the block above has restored m_cause, so a selection changed by a receiver is
    // not reported as a left click.
    emit treeDoubleClicked();
}

void FunctionTreeView::contextMenuEvent(QContextMenuEvent *event) {
    event->accept(); // the right-click event above is the only menu trigger
}

bool FunctionTreeView::hasNextSibling(const QModelIndex &index) const {
    return index.row() < model()->rowCount(index.parent()) - 1;
}

void FunctionTreeView::drawBranches(QPainter *painter, const QRect &rect,
                                    const QModelIndex &index) const {
    QTreeView::drawBranches(painter, rect, index);
    // NOTE: the Fusion style draws only the expand arrows; the connecting lines are drawn here.
    if (!index.isValid())
        return;
    const int indent = indentation();
    int level = 0;
    for (QModelIndex a = index.parent(); a.isValid(); a = a.parent())
        ++level;
    // Left edge of the top level's column, counted back from the end of rect. With level 2, an
    // indent of 20 and rect ending at pixel 59, it is 60 - 60 = 0, and the item's own line runs at
    // 0 + 40 + 10 = 50.
    const int left = rect.right() + 1 - (level + 1) * indent;
    const int midY = rect.center().y();
    const int gap = model()->hasChildren(index) ? 5 : 0; // keep clear of the arrow
    painter->save();
    QPen pen(QColor(128, 128, 128));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    const int x = left + level * indent + indent / 2;
    // The very first item has nothing above it to be joined to.
    const bool firstOfAll = !index.parent().isValid() && index.row() == 0;
    if (!firstOfAll)
        painter->drawLine(x, rect.top(), x, midY - gap);
    if (hasNextSibling(index))
        painter->drawLine(x, midY + gap, x, rect.bottom());
    painter->drawLine(x + gap, midY, left + (level + 1) * indent, midY);
    // Each ancestor with a later sibling needs its line carried through this row, or the line
    // between the two siblings would be broken here. In the example above, the parent's column has
    // depth 1 and its line runs at 30.
    int depth = level - 1;
    for (QModelIndex a = index.parent(); a.isValid(); a = a.parent(), --depth)
        if (hasNextSibling(a)) {
            const int ax = left + depth * indent + indent / 2;
            painter->drawLine(ax, rect.top(), ax, rect.bottom());
        }
    painter->restore();
}

} // namespace library
