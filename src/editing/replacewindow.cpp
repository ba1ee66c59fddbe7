/*
 * Lays out the find and replace controls and turns clicks into signals that carry a
 * ReplaceRequest. request() gathers the state of the controls at each click, so the receiver works
 * on a snapshot that later typing cannot change. Answers come back through showMessage(), and the
 * setters let the owner fill in the controls beforehand.
 */
#include "editing/replacewindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace editing {

namespace {

template <typename W> W *named(W *w, const char *name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

} // namespace

// Qt::Dialog makes this plain QWidget a window of its own that belongs to its parent. It has none
// of QDialog's key handling, so Enter and Escape are dealt with below.
ReplaceWindow::ReplaceWindow(QWidget *parent) : QWidget(parent, Qt::Dialog) {
    setWindowTitle(QStringLiteral("替换"));
    auto *grid = new QGridLayout(this);
    auto *findLabel = named(new QLabel(QStringLiteral("查找内容："), this), "标签查找内容");
    m_findBox = named(new QLineEdit(this), "编辑框查找内容");
    auto *replaceLabel = named(new QLabel(QStringLiteral("替换为："), this), "标签替换为");
    m_replaceBox = named(new QLineEdit(this), "编辑框替换为");
    findLabel->setBuddy(m_findBox);
    replaceLabel->setBuddy(m_replaceBox);
    m_matchCaseBox = named(new QCheckBox(QStringLiteral("区分大小写"), this), "选择框区分大小写");
    m_wholeWordBox = named(new QCheckBox(QStringLiteral("全字匹配"), this), "选择框全字匹配");
    m_regexBox = named(new QCheckBox(QStringLiteral("正则表达式"), this), "选择框正则表达式");
    m_inSelectionBox =
        named(new QCheckBox(QStringLiteral("仅在选中范围内"), this), "选择框仅在选中范围内");
    m_findNextButton = named(new QPushButton(QStringLiteral("查找下一个"), this), "按钮查找下一个");
    m_replaceButton = named(new QPushButton(QStringLiteral("替换"), this), "按钮替换");
    m_replaceAllButton = named(new QPushButton(QStringLiteral("替换全部"), this), "按钮替换全部");
    m_messageLabel = named(new QLabel(this), "标签替换结果");
    // Lets a long error text wrap instead of widening the window.
    m_messageLabel->setWordWrap(true);

    // The text boxes span columns 1 and 2, which share the extra width; labels and buttons keep
    // theirs.
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_findBox, 0, 1, 1, 2);
    grid->addWidget(m_findNextButton, 0, 3);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(m_replaceBox, 1, 1, 1, 2);
    grid->addWidget(m_replaceButton, 1, 3);
    grid->addWidget(m_matchCaseBox, 2, 1);
    grid->addWidget(m_wholeWordBox, 2, 2);
    grid->addWidget(m_replaceAllButton, 2, 3);
    grid->addWidget(m_regexBox, 3, 1);
    grid->addWidget(m_inSelectionBox, 3, 2);
    grid->addWidget(m_messageLabel, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    connect(m_findNextButton, &QPushButton::clicked, this,
            [this] { emit findNextRequested(request()); });
    connect(m_replaceButton, &QPushButton::clicked, this,
            [this] { emit replaceRequested(request()); });
    connect(m_replaceAllButton, &QPushButton::clicked, this,
            [this] { emit replaceAllRequested(request()); });
    // Goes through the button, so Enter in the find box behaves exactly like a click. The replace
    // box has no such shortcut, so Enter there changes nothing in the document.
    connect(m_findBox, &QLineEdit::returnPressed, m_findNextButton, &QPushButton::click);
    m_findBox->setFocus();
}

// Filled by position: the order must follow the fields of ReplaceRequest and
// search::PatternOptions. Swapping two of the check boxes would still compile.
ReplaceRequest ReplaceWindow::request() const {
    return {m_findBox->text(),
            m_replaceBox->text(),
            {m_matchCaseBox->isChecked(), m_wholeWordBox->isChecked(), m_regexBox->isChecked()},
            m_inSelectionBox->isChecked()};
}

// Leaves the text selected, so that typing replaces it at once.
void ReplaceWindow::setFindText(const QString &text) {
    m_findBox->setText(text);
    m_findBox->selectAll();
}

void ReplaceWindow::setInSelection(bool on) {
    m_inSelectionBox->setChecked(on);
}

void ReplaceWindow::showMessage(const QString &text, bool error) {
    m_messageLabel->setText(text);
    // The empty style sheet matters: it takes the red of an earlier error away again.
    m_messageLabel->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
}

QString ReplaceWindow::message() const {
    return m_messageLabel->text();
}

// Escape arrives here when the focused control leaves it unhandled. With a modifier held, it goes
// to the base class like other keys.
void ReplaceWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace editing
