#include "debugger/debugpage.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace debugger {

namespace {

QTreeWidget *valueTree(const QString &name, QWidget *parent) {
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("值")});
    tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree->setColumnWidth(0, 140);
    tree->setUniformRowHeights(true);
    return tree;
}

} // namespace

DebugPage::DebugPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("调试页"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_state = new QLabel(QStringLiteral("没有正在调试的脚本。"), this);
    m_state->setObjectName(QStringLiteral("调试状态"));
    layout->addWidget(m_state);

    auto *split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split, 1);
    m_stack = new QTreeWidget(split);
    m_stack->setObjectName(QStringLiteral("调用栈"));
    m_stack->setColumnCount(3);
    m_stack->setHeaderLabels(
        {QStringLiteral("函数"), QStringLiteral("文件"), QStringLiteral("行")});
    m_stack->setRootIsDecorated(false);
    m_variables = valueTree(QStringLiteral("变量"), split);

    auto *right = new QWidget(split);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);
    m_watches = valueTree(QStringLiteral("监视"), right);
    rightLayout->addWidget(m_watches, 1);
    auto *watchRow = new QHBoxLayout;
    m_watchLine = new QLineEdit(right);
    m_watchLine->setObjectName(QStringLiteral("监视表达式"));
    m_watchLine->setPlaceholderText(QStringLiteral("要监视的表达式，如 $count"));
    auto *addButton = new QPushButton(QStringLiteral("添加监视"), right);
    addButton->setObjectName(QStringLiteral("添加监视"));
    watchRow->addWidget(m_watchLine, 1);
    watchRow->addWidget(addButton);
    rightLayout->addLayout(watchRow);
    m_evaluate = new QLineEdit(right);
    m_evaluate->setObjectName(QStringLiteral("求值"));
    m_evaluate->setPlaceholderText(QStringLiteral("在所选调用层求值的 Perl 表达式，按回车执行"));
    rightLayout->addWidget(m_evaluate);
    m_result = new QPlainTextEdit(right);
    m_result->setObjectName(QStringLiteral("求值结果"));
    m_result->setReadOnly(true);
    m_result->setMaximumBlockCount(500);
    rightLayout->addWidget(m_result, 1);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 3);

    connect(m_stack, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            emit frameSelected(m_stack->indexOfTopLevelItem(item));
    });
    for (QTreeWidget *tree : {m_variables, m_watches}) {
        connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
            if (!item->data(0, kLoadedRole).toBool() && item->data(0, kHandleRole).toInt() >= 0)
                emit expandRequested(item);
        });
        connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
            if (item->data(0, kOffsetRole).toLongLong() > 0)
                emit expandRequested(item);
        });
    }
    connect(addButton, &QPushButton::clicked, this, &DebugPage::addWatch);
    connect(m_watchLine, &QLineEdit::returnPressed, this, &DebugPage::addWatch);
    connect(m_evaluate, &QLineEdit::returnPressed, this, [this] {
        const QString expression = m_evaluate->text().trimmed();
        if (!expression.isEmpty())
            emit evaluateRequested(expression);
    });
}

void DebugPage::addWatch() {
    const QString expression = m_watchLine->text().trimmed();
    if (expression.isEmpty())
        return;
    auto *item = new QTreeWidgetItem(m_watches, {expression, QString()});
    item->setData(0, kHandleRole, -1);
    m_watchLine->clear();
    emit watchAdded(expression);
}

QStringList DebugPage::watches() const {
    QStringList list;
    for (int i = 0; i < m_watches->topLevelItemCount(); ++i)
        list << m_watches->topLevelItem(i)->text(0);
    return list;
}

void DebugPage::showStack(const QList<Frame> &stack) {
    const QSignalBlocker block(m_stack);
    m_stack->clear();
    for (const Frame &frame : stack)
        new QTreeWidgetItem(m_stack, {frame_title(frame), QFileInfo(frame.file).fileName(),
                                      QString::number(frame.line)});
    if (m_stack->topLevelItemCount() > 0)
        m_stack->setCurrentItem(m_stack->topLevelItem(0));
}

int DebugPage::selectedFrame() const {
    QTreeWidgetItem *item = m_stack->currentItem();
    return item ? m_stack->indexOfTopLevelItem(item) : 0;
}

void DebugPage::fill(QTreeWidgetItem *item, const VarNode &node) {
    item->setText(0, node.name);
    item->setText(1, node.value);
    item->setToolTip(1, node.value.left(2000));
    item->setData(0, kHandleRole, node.handle);
    item->setData(0, kLoadedRole, false);
    qDeleteAll(item->takeChildren());
    item->setChildIndicatorPolicy(node.handle >= 0 ? QTreeWidgetItem::ShowIndicator
                                                   : QTreeWidgetItem::DontShowIndicator);
}

void DebugPage::showVariables(const Variables &variables) {
    m_variables->clear();
    if (!variables.error.isEmpty()) {
        new QTreeWidgetItem(m_variables, {QString(), variables.error});
        return;
    }
    if (!variables.padWalker)
        new QTreeWidgetItem(m_variables,
                            {QString(), QStringLiteral("没有安装 PadWalker，无法显示 my 变量。")});
    for (const VarNode &node : variables.nodes) {
        auto *item = new QTreeWidgetItem(m_variables);
        fill(item, node);
        if (node.name == QLatin1String("%ENV"))
            item->setExpanded(false); // folded until asked for
    }
}

std::optional<QString> DebugPage::variableValue(const QString &name) const {
    for (int i = 0; i < m_variables->topLevelItemCount(); ++i)
        if (m_variables->topLevelItem(i)->text(0) == name)
            return m_variables->topLevelItem(i)->text(1);
    return std::nullopt;
}

void DebugPage::showChildren(QTreeWidgetItem *parent, const Children &children) {
    // parent is the value row, or a "还有 N 项" row whose place the next elements take.
    QTreeWidgetItem *owner = parent;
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
        more->setData(0, kHandleRole, owner->data(0, kHandleRole));
        more->setData(0, kOffsetRole, children.offset + children.nodes.size());
    }
}

void DebugPage::showWatchValue(int row, const std::optional<VarNode> &value, const QString &error) {
    QTreeWidgetItem *item = m_watches->topLevelItem(row);
    if (!item)
        return;
    const QString name = item->text(0);
    if (value) {
        VarNode node = *value;
        node.name = name;
        fill(item, node);
    } else {
        fill(item, VarNode{name, error, QStringLiteral("error"), {}, -1, 0});
    }
}

void DebugPage::showResult(const QString &text) {
    m_result->appendPlainText(text);
}

void DebugPage::showState(const QString &text) {
    m_state->setText(text);
}

void DebugPage::clear() {
    m_stack->clear();
    m_variables->clear();
    for (int i = 0; i < m_watches->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_watches->topLevelItem(i);
        qDeleteAll(item->takeChildren());
        item->setText(1, QString());
        item->setData(0, kHandleRole, -1);
    }
}

} // namespace debugger
