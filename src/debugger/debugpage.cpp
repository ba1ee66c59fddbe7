/*
 * Shows a stopped script to the user and turns what the user does into requests. Answers come in
 * through the show functions, which make tree rows of them; choices and expressions go out as
 * signals. A row carries its own state as item data (the handle to ask with, the offset where a
 * cut list goes on, whether its children have come), so an expand request needs nothing but the
 * item. The trees and input lines are built on the first call of parts(); until then the state
 * line alone exists, and clear() takes care not to build them.
 */
#include "debugger/debugpage.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace debugger {

namespace {

// The narrowest a part of the page gets: a part squeezed below it would show nothing useful, and
// the page scrolls sideways instead (a small window).
constexpr int kPartMinimumWidth = 150;

// A tree of names and values whose name column takes two fifths of its width until the user
// drags it: nested names ({fruits}[0]) stay readable in a wide part, values in a narrow one.
class ValueTree : public QTreeWidget {
public:
    // sectionResized comes for widths set by code as well as for a drag, so m_sizing marks the
    // tree's own changes. The first width is set before the connection is made and so does not
    // count as the user's choice.
    explicit ValueTree(QWidget *parent) : QTreeWidget(parent) {
        setColumnCount(2);
        setColumnWidth(0, 90);
        connect(header(), &QHeaderView::sectionResized, this, [this](int section) {
            if (section == 0 && !m_sizing)
                m_userSized = true;
        });
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QTreeWidget::resizeEvent(event);
        if (m_userSized)
            return;
        // The signal is emitted inside setColumnWidth, so the flag has to be up around the call;
        // without it the first resize would pass for a drag and end the automatic width.
        m_sizing = true;
        // A viewport of 400 gives 160; one of 200 would give 80 and gets 90; one of 1000 would
        // give 400 and gets 260.
        setColumnWidth(0, std::clamp(viewport()->width() * 2 / 5, 90, 260));
        m_sizing = false;
    }

private:
    bool m_userSized = false;
    bool m_sizing = false;
};

QTreeWidget *valueTree(const QString &name, QWidget *parent) {
    auto *tree = new ValueTree(parent);
    // Read by its heading; the object name says what kind of control it is.
    tree->setObjectName(QStringLiteral("树型框_") + name);
    tree->setAccessibleName(name);
    tree->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("值")});
    // Modes are set per column, so both columns must exist by now; ValueTree's constructor made
    // them. A stretched column cannot be dragged, which leaves the edge after the names as the
    // handle.
    tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The value column takes the rest and elides: a narrow part needs no sideways scrolling.
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->header()->setMinimumSectionSize(40);
    tree->setUniformRowHeights(true);
    tree->setTextElideMode(Qt::ElideRight); // a long value ends in "…"; its tip holds it whole
    tree->setMinimumWidth(kPartMinimumWidth);
    return tree;
}

// A part with a small heading above it, so that each part says what it is.
QWidget *part(const QString &heading, QWidget *parent, QVBoxLayout **layout) {
    // The parent is the splitter, and QSplitter takes in a widget created as its child without
    // addWidget(), so the order of the calls is the order on the page. The layout is handed back
    // for the caller to put its view below the heading.
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    auto *label = new QLabel(heading, box);
    label->setStyleSheet(QStringLiteral("font-weight: bold"));
    l->addWidget(label);
    *layout = l; // the part is as narrow as its contents allow
    return box;
}

} // namespace

DebugPage::DebugPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("调试页"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("调试状态"));
    // One line whatever the text: a long $@ must not push the parts below out of a low page.
    m_state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Error text may hold "<" or "&"; as plain text it is shown as it is, not taken for HTML.
    m_state->setTextFormat(Qt::PlainText);
    layout->addWidget(m_state);
    showState(QStringLiteral("没有正在调试的脚本。"));
}

// Const for readers such as watches(), yet the first call builds the widgets, hence the cast.
// partsMade() turns true with the stack tree, the first part set, while the others are still null,
// so makeParts() has to use m_parts and not call this.
const DebugPage::Parts &DebugPage::parts() const {
    if (!partsMade())
        const_cast<DebugPage *>(this)->makeParts();
    return m_parts;
}

void DebugPage::showEvent(QShowEvent *event) {
    parts();
    QWidget::showEvent(event);
}

void DebugPage::makeParts() {
    // The layout the constructor set; the cast holds as long as that one is a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // Four parts side by side, each with its heading; the user drags the handles between them.
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("调试页分隔条"));
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    // Set anew by each part() call: the layout of the part being built.
    QVBoxLayout *l = nullptr;
    QWidget *stackPart = part(QStringLiteral("调用栈"), split, &l);
    m_parts.stack = new QTreeWidget(stackPart);
    m_parts.stack->setObjectName(QStringLiteral("树型框_调用栈"));
    m_parts.stack->setAccessibleName(QStringLiteral("调用栈"));
    m_parts.stack->setColumnCount(3);
    m_parts.stack->setHeaderLabels(
        {QStringLiteral("函数"), QStringLiteral("文件"), QStringLiteral("行")});
    m_parts.stack->setRootIsDecorated(false);
    m_parts.stack->setUniformRowHeights(true);
    m_parts.stack->setTextElideMode(Qt::ElideMiddle); // Some::Long::Package::name keeps both ends
    // A tree's header stretches its last column by default. That is turned off so that the
    // function column gets the spare width and the line column stays as wide as its contents.
    m_parts.stack->header()->setStretchLastSection(false);
    m_parts.stack->header()->setMinimumSectionSize(30);
    m_parts.stack->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_parts.stack->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    m_parts.stack->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_parts.stack->setColumnWidth(1, 70);
    m_parts.stack->setMinimumWidth(kPartMinimumWidth +
                                   30); // three columns: room for the sub's name
    l->addWidget(m_parts.stack, 1);

    QWidget *variablesPart = part(QStringLiteral("变量"), split, &l);
    m_parts.variables = valueTree(QStringLiteral("变量"), variablesPart);
    l->addWidget(m_parts.variables, 1);

    QWidget *watchPart = part(QStringLiteral("监视"), split, &l);
    m_parts.watches = valueTree(QStringLiteral("监视"), watchPart);
    l->addWidget(m_parts.watches, 1);
    auto *watchRow = new QHBoxLayout;
    watchRow->setSpacing(2);
    m_parts.watchLine = new QLineEdit(watchPart);
    m_parts.watchLine->setObjectName(QStringLiteral("编辑框_监视表达式"));
    m_parts.watchLine->setAccessibleName(QStringLiteral("监视表达式"));
    m_parts.watchLine->setPlaceholderText(QStringLiteral("表达式，如 $count"));
    m_parts.watchLine->setToolTip(QStringLiteral("要监视的 Perl 表达式，每次停下时重新求值"));
    auto *addButton = new QPushButton(QStringLiteral("添加监视"), watchPart);
    addButton->setObjectName(QStringLiteral("按钮_添加监视"));
    watchRow->addWidget(m_parts.watchLine, 1);
    watchRow->addWidget(addButton);
    l->addLayout(watchRow);

    // The evaluate part reads as a console: the answers above, the line to type in below.
    QWidget *evaluatePart = part(QStringLiteral("求值"), split, &l);
    m_parts.result = new QPlainTextEdit(evaluatePart);
    m_parts.result->setObjectName(QStringLiteral("编辑框_求值结果"));
    m_parts.result->setAccessibleName(QStringLiteral("求值结果"));
    m_parts.result->setReadOnly(true);
    // Beyond 500 text blocks the oldest drop off the top; an answer of several lines takes several
    // blocks.
    m_parts.result->setMaximumBlockCount(500);
    m_parts.result->setMinimumWidth(kPartMinimumWidth);
    l->addWidget(m_parts.result, 1);
    m_parts.evaluate = new QLineEdit(evaluatePart);
    m_parts.evaluate->setObjectName(QStringLiteral("编辑框_求值"));
    m_parts.evaluate->setAccessibleName(QStringLiteral("求值表达式"));
    m_parts.evaluate->setPlaceholderText(QStringLiteral("Perl 表达式，回车求值"));
    m_parts.evaluate->setToolTip(
        QStringLiteral("在所选调用层求值的 Perl 表达式，按回车执行；可以给变量赋值"));
    l->addWidget(m_parts.evaluate);

    // The variables get the most room, then the stack and evaluate, then the watches.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 2);
    split->setStretchFactor(3, 3);
    // These act as weights: they add up to 1050, and the splitter scales them to the width it has.
    // The indexes 0 to 3 above follow the order of the part() calls.
    split->setSizes({250, 350, 200, 250});

    // Clearing the tree reports a null current item, which is no choice of a frame. The row number
    // serves as the frame number because showStack() adds one row per frame, in order.
    connect(m_parts.stack, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            emit frameSelected(m_parts.stack->indexOfTopLevelItem(item));
    });
    for (QTreeWidget *tree : {m_parts.variables, m_parts.watches}) {
        // showChildren() sets the loaded flag, so folding and opening again uses the rows at hand.
        // A row opened again before its answer came asks a second time, and that answer replaces
        // the rows of the first.
        connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
            if (!item->data(0, kLoadedRole).toBool() && item->data(0, kHandleRole).toInt() >= 0)
                emit expandRequested(item);
        });
        // A "还有 N 项" row carries an offset; on a value row the missing data reads as 0 and
        // activating it asks for nothing.
        connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
            if (item->data(0, kOffsetRole).toLongLong() > 0)
                emit expandRequested(item);
        });
    }
    connect(addButton, &QPushButton::clicked, this, &DebugPage::addWatch);
    connect(m_parts.watchLine, &QLineEdit::returnPressed, this, &DebugPage::addWatch);
    // The line keeps its text after Return, so an expression can be changed and tried again.
    connect(m_parts.evaluate, &QLineEdit::returnPressed, this, [this] {
        const QString expression = m_parts.evaluate->text().trimmed();
        if (!expression.isEmpty())
            emit evaluateRequested(expression);
    });
}

// Serves both the button and Return. The row goes in before watchAdded is emitted, so a receiver
// that reads watches() finds the new expression at its row. A repeated expression gets a row of
// its own.
void DebugPage::addWatch() {
    const QString expression = m_parts.watchLine->text().trimmed();
    if (expression.isEmpty())
        return;
    auto *item = new QTreeWidgetItem(m_parts.watches, {expression, QString()});
    // Set explicitly, because missing data would read as 0, which counts as a real handle.
    item->setData(0, kHandleRole, -1);
    m_parts.watchLine->clear();
    emit watchAdded(expression);
}

// A position in this list is the row showWatchValue() takes. The page keeps no other record of the
// expressions than column 0.
QStringList DebugPage::watches() const {
    QStringList list;
    for (int i = 0; i < parts().watches->topLevelItemCount(); ++i)
        list << parts().watches->topLevelItem(i)->text(0);
    return list;
}

// The tree's signals are blocked, so neither clearing it nor selecting the first row emits
// frameSelected; the caller has to see to that frame's variables itself.
void DebugPage::showStack(const QList<Frame> &stack, const QStringList &fileNames) {
    const QSignalBlocker block(parts().stack);
    parts().stack->clear();
    for (qsizetype i = 0; i < stack.size(); ++i) {
        const Frame &frame = stack[i];
        // fileNames may be shorter than the stack: the remaining frames fall back to the bare file
        // name, "/tmp/a.pl" shown as "a.pl".
        const QString name = i < fileNames.size() ? fileNames[i] : QFileInfo(frame.file).fileName();
        auto *item = new QTreeWidgetItem(parts().stack,
                                         {frame_title(frame), name, QString::number(frame.line)});
        // Elided in a narrow part: the whole name and path are in the tips.
        item->setToolTip(0, frame_title(frame));
        item->setToolTip(1, QStringLiteral("%1 第 %2 行").arg(frame.file).arg(frame.line));
    }
    if (parts().stack->topLevelItemCount() > 0)
        parts().stack->setCurrentItem(parts().stack->topLevelItem(0));
}

// Gives 0 when nothing is selected, an empty stack included, so the result does not prove that a
// frame exists.
int DebugPage::selectedFrame() const {
    QTreeWidgetItem *item = parts().stack->currentItem();
    return item ? parts().stack->indexOfTopLevelItem(item) : 0;
}

// Brings a row back to the unloaded state: the old children go and the flag is cleared, so the
// next expansion asks with the new handle. Handle 0 is a real one; a negative one means there is
// nothing to expand.
void DebugPage::fill(QTreeWidgetItem *item, const VarNode &node) {
    item->setText(0, node.name);
    item->setText(1, node.value);
    item->setToolTip(1, node.value.left(2000));
    item->setData(0, kHandleRole, node.handle);
    item->setData(0, kLoadedRole, false);
    qDeleteAll(item->takeChildren());
    // The arrow has to be forced: the row has no children until it is opened, and by default Qt
    // would then draw none.
    item->setChildIndicatorPolicy(node.handle >= 0 ? QTreeWidgetItem::ShowIndicator
                                                   : QTreeWidgetItem::DontShowIndicator);
}

// An error takes the place of the list, while a missing PadWalker just adds a row above what could
// be read. The old rows are deleted, so an item pointer kept across this call is no longer valid.
void DebugPage::showVariables(const Variables &variables) {
    parts().variables->clear();
    if (!variables.error.isEmpty()) {
        new QTreeWidgetItem(parts().variables, {QString(), variables.error});
        return;
    }
    if (!variables.padWalker)
        new QTreeWidgetItem(parts().variables,
                            {QString(), QStringLiteral("没有安装 PadWalker，无法显示 my 变量。")});
    for (const VarNode &node : variables.nodes) {
        auto *item = new QTreeWidgetItem(parts().variables);
        fill(item, node); // folded, %ENV too, until asked for
    }
}

// Looks at the top rows, not at expanded children, and the first match wins. An empty string means
// the variable is listed with an empty value, unlike nullopt.
std::optional<QString> DebugPage::variableValue(const QString &name) const {
    for (int i = 0; i < parts().variables->topLevelItemCount(); ++i)
        if (parts().variables->topLevelItem(i)->text(0) == name)
            return parts().variables->topLevelItem(i)->text(1);
    return std::nullopt;
}

void DebugPage::showChildren(QTreeWidgetItem *parent, const Children &children) {
    // parent is the value row, or a "还有 N 项" row whose place the next elements take.
    QTreeWidgetItem *owner = parent;
    // An offset above 0 marks the "还有 N 项" row. Its owner is read first, because parent is deleted
    // here and must not be touched afterwards. A value row loses its old children instead, so a
    // repeated answer does not double them.
    if (parent->data(0, kOffsetRole).toLongLong() > 0) {
        owner = parent->parent();
        delete parent;
        if (!owner)
            return;
    } else {
        qDeleteAll(owner->takeChildren());
        owner->setData(0, kLoadedRole, true);
    }
    if (!children.error.isEmpty()) {
        new QTreeWidgetItem(owner, {QString(), children.error});
        return;
    }
    for (const VarNode &node : children.nodes)
        fill(new QTreeWidgetItem(owner), node);
    if (children.more > 0) {
        auto *more = new QTreeWidgetItem(owner, {QStringLiteral("还有 %1 项").arg(children.more),
                                                 QStringLiteral("（双击显示后 100 项）")});
        // The row asks with its owner's handle, since the elements belong to the owner. Take 250
        // elements arriving by hundreds: the first answer has offset 0, 100 nodes and more = 150,
        // so the row says 150 and carries offset 100. The next answer replaces it with 100 nodes
        // and a row that says 50 and carries offset 200.
        more->setData(0, kHandleRole, owner->data(0, kHandleRole));
        more->setData(0, kOffsetRole, children.offset + children.nodes.size());
    }
}

void DebugPage::showWatchValue(int row, const std::optional<VarNode> &value, const QString &error) {
    // Null when the row does not exist, in which case the value is dropped.
    QTreeWidgetItem *item = parts().watches->topLevelItem(row);
    if (!item)
        return;
    const QString name = item->text(0);
    if (value) {
        // The node's own name gives way to the watch's text, since watches() reads the expression
        // back from that column.
        VarNode node = *value;
        node.name = name;
        fill(item, node);
    } else {
        // The error is shown as the value; handle -1 makes the row unexpandable, and fill()
        // removes the children of an earlier value.
        fill(item, VarNode{name, error, QStringLiteral("error"), {}, -1, 0});
    }
}

void DebugPage::showResult(const QString &text) {
    parts().result->appendPlainText(text);
}

// Works before the other parts exist. The whole text is kept beside the label, which holds a
// shortened one, so that a wider page can show more of it again.
void DebugPage::showState(const QString &text) {
    m_stateText = text;
    m_state->setToolTip(text);
    elideState();
}

void DebugPage::elideState() {
    QString line = m_stateText;
    // An error may span lines, and the label has room for one.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_state->setText(m_state->fontMetrics().elidedText(line, Qt::ElideRight, m_state->width()));
}

void DebugPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    elideState();
}

// The watch expressions stay; their values and children go. The handle returns to -1 so that
// opening a leftover row does not ask for a value of a stop that is over.
void DebugPage::clear() {
    if (!partsMade())
        return; // nothing shown yet
    parts().stack->clear();
    parts().variables->clear();
    for (int i = 0; i < parts().watches->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = parts().watches->topLevelItem(i);
        qDeleteAll(item->takeChildren());
        item->setText(1, QString());
        item->setData(0, kHandleRole, -1);
    }
}

} // namespace debugger
