#include "runner/runpanel.h"

#include "editor/scintillanames.h"
#include "runner/outputview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace runner {

RunPanel::RunPanel(QWidget *parent)
    : QWidget(parent), m_output(new OutputView(this)), m_input(new QLineEdit(this)),
      m_stop(new QPushButton(QStringLiteral("停止"), this)),
      m_settings(new QPushButton(QStringLiteral("运行设置…"), this)), m_header(new QLabel(this)) {
    setObjectName(QStringLiteral("面板_调试输出"));
    m_output->setObjectName(QStringLiteral("编辑框_输出"));
    m_input->setObjectName(QStringLiteral("编辑框_输入"));
    m_stop->setObjectName(QStringLiteral("按钮_停止"));
    m_input->setPlaceholderText(
        QStringLiteral("脚本运行时在此输入，回车发送一行，Ctrl+D 结束输入"));
    m_stop->setToolTip(QStringLiteral("停止运行中的脚本（Shift+F5）"));
    m_stop->setFocusPolicy(Qt::TabFocus);
    m_settings->setObjectName(QStringLiteral("按钮_运行设置"));
    m_settings->setFocusPolicy(Qt::TabFocus);
    m_header->setObjectName(QStringLiteral("标签_运行命令"));
    // Screen readers read what a person sees: the page's title and the boxes' roles.
    setAccessibleName(QStringLiteral("调试输出"));
    m_output->setAccessibleName(QStringLiteral("运行输出"));
    m_input->setAccessibleName(QStringLiteral("程序输入"));
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The explanation colour on the output's black: it says what ran, it is not output.
    const long amber = editor::colour::Amber; // 0xBBGGRR
    m_header->setStyleSheet(QStringLiteral("QLabel { color: rgb(%1, %2, %3); background: black; "
                                           "padding: 0px 3px; }")
                                .arg(amber & 0xFF)
                                .arg((amber >> 8) & 0xFF)
                                .arg((amber >> 16) & 0xFF));
    // One line however long: a long one is cut at the panel's edge (the tip holds it all)
    // rather than widening the window.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_header->setWordWrap(false);
    m_header->setTextFormat(Qt::PlainText);
    // Its row is there from the start, so the first run does not shift the output down.
    m_header->setMinimumHeight(m_header->fontMetrics().height() + 2);

    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->setSpacing(2);
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_stop);
    inputRow->addWidget(m_settings);
    // The page is short at the window's first size: the output gives way first, so that the
    // input line keeps the height its text needs.
    m_output->setMinimumHeight(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_header);
    layout->addWidget(m_output, 1);
    layout->addLayout(inputRow);

    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        const QString line = m_input->text();
        m_input->clear();
        emit lineEntered(line);
    });
    connect(m_stop, &QPushButton::clicked, this, &RunPanel::stopRequested);
    connect(m_settings, &QPushButton::clicked, this, &RunPanel::settingsRequested);
    m_input->installEventFilter(this);
    setRunning(false);
}

void RunPanel::setRunning(bool running, bool inputOpen) {
    m_input->setEnabled(running && inputOpen);
    m_stop->setEnabled(running);
}

void RunPanel::setHeader(const QString &text) {
    m_header->setText(text);
    m_header->setToolTip(text);
    m_header->setAccessibleDescription(text);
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
