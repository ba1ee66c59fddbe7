#include "search/findwindow.h"

#include "platform/toolkit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace search {

using platform::place;

// Controls are created in tab order: find text, the two buttons, the boxes, the direction.
FindWindow::FindWindow(QWidget *parent) : QWidget(parent, Qt::Dialog) {
    setWindowTitle(QStringLiteral("查找："));

    m_findLabel = place(new QLabel(QStringLiteral("查找内容(N)："), this), "标签1", 10, 15, 80, 20);
    m_findTextBox = place(new QLineEdit(this), "编辑框1", 96, 15, 184, 20);
    m_findLabel->setBuddy(m_findTextBox); // its name for screen readers
    m_findNextButton = place(new QPushButton(QStringLiteral("查找下一个"), this), "按钮查找下一个",
                             288, 15, 100, 20);
    m_cancelButton =
        place(new QPushButton(QStringLiteral("取消"), this), "按钮取消", 288, 46, 100, 20);
    m_matchCaseBox = place(new QCheckBox(QStringLiteral("是否区分大小写"), this),
                           "选择框区分大小写", 8, 48, 112, 24);
    m_regexBox = place(new QCheckBox(QStringLiteral("正则表达式"), this), "选择框正则表达式", 8, 72,
                       112, 24);
    m_directionGroup =
        place(new QGroupBox(QStringLiteral("方向："), this), "分组框1", 126, 48, 154, 46);
    // Siblings in one group box: Qt makes them one exclusive pair.
    m_upButton = place(new QRadioButton(QStringLiteral("向上"), m_directionGroup), "单选框1", 21,
                       13, 44, 19);
    m_downButton = place(new QRadioButton(QStringLiteral("向下"), m_directionGroup), "单选框2", 98,
                         13, 44, 19);

    platform::move_control(this, std::nullopt, std::nullopt, 401, 131);
    m_findTextBox->setFocus();

    connect(m_findTextBox, &QLineEdit::textChanged, this, &FindWindow::on_find_text_changed);
    connect(m_findNextButton, &QPushButton::clicked, this,
            [this] { emit findNextRequested(request()); });
    // Enter in the text box is "查找下一个" (while the button is usable); 取消 closes.
    connect(m_findTextBox, &QLineEdit::returnPressed, m_findNextButton, &QPushButton::click);
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);

    init_find_window();
}

void FindWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

FindRequest FindWindow::request() const {
    return {m_findTextBox->text(), m_matchCaseBox->isChecked(), m_regexBox->isChecked(),
            m_downButton->isChecked()};
}

void FindWindow::setFindText(const QString &text) {
    m_findTextBox->setText(text);
    m_findTextBox->selectAll();
    m_findTextBox->setFocus();
}

void FindWindow::init_find_window() {
    m_downButton->setChecked(true);
    m_findNextButton->setEnabled(false);
}

// Enables only: an emptied find text still leaves the button usable.
void FindWindow::on_find_text_changed() {
    m_findNextButton->setEnabled(true);
}

} // namespace search
