#include "runner/runpanel.h"

#include "runner/outputview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace runner {

RunPanel::RunPanel(QWidget *parent)
    : QWidget(parent), m_output(new OutputView(this)), m_input(new QLineEdit(this)),
      m_stop(new QPushButton(QStringLiteral("停止"), this)) {
    setObjectName(QStringLiteral("面板_调试输出"));
    m_output->setObjectName(QStringLiteral("编辑框_输出"));
    m_input->setObjectName(QStringLiteral("编辑框_输入"));
    m_stop->setObjectName(QStringLiteral("按钮_停止"));
    m_input->setPlaceholderText(
        QStringLiteral("脚本运行时在此输入，回车发送一行，Ctrl+D 结束输入"));
    m_stop->setToolTip(QStringLiteral("停止运行中的脚本（Shift+F5）"));
    m_stop->setFocusPolicy(Qt::TabFocus);

    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->setSpacing(2);
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_stop);
    // The page is short at the window's first size: the output gives way first, so that the
    // input line keeps the height its text needs.
    m_output->setMinimumHeight(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_output, 1);
    layout->addLayout(inputRow);

    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        const QString line = m_input->text();
        m_input->clear();
        emit lineEntered(line);
    });
    connect(m_stop, &QPushButton::clicked, this, &RunPanel::stopRequested);
    m_input->installEventFilter(this);
    setRunning(false);
}

void RunPanel::setRunning(bool running, bool inputOpen) {
    m_input->setEnabled(running && inputOpen);
    m_stop->setEnabled(running);
}

bool RunPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_D && key->modifiers() == Qt::ControlModifier) {
            const QString pending = m_input->text();
            m_input->clear();
            emit endOfInput(pending);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace runner
