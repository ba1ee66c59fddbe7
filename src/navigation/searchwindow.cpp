/*
 * Builds a floating form for the search criteria and reports the user's wishes as signals. A click
 * on the find button and the Enter key both read the controls through request() and emit
 * searchRequested, while the stop button only emits stopRequested. Whoever runs the search must
 * call setSearching, because the stop button starts disabled and changes state here only through
 * that method.
 */
#include "navigation/searchwindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace navigation {

SearchWindow::SearchWindow(QWidget *parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("窗口_在文件中查找"));
    setWindowTitle(QStringLiteral("在文件中查找"));
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("编辑框_查找内容"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("编辑框_文件夹"));
    m_files = new QLineEdit(default_file_patterns().join(QLatin1Char(' ')), this);
    m_files->setObjectName(QStringLiteral("编辑框_文件类型"));
    m_regex = new QCheckBox(QStringLiteral("正则表达式"), this);
    m_case = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_word = new QCheckBox(QStringLiteral("全字匹配"), this);
    m_find = new QPushButton(QStringLiteral("查找"), this);
    m_find->setDefault(true);
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setEnabled(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("查找内容："), m_pattern);
    form->addRow(QStringLiteral("文件夹："), m_folder);
    form->addRow(QStringLiteral("文件类型："), m_files);
    auto *options = new QHBoxLayout;
    options->addWidget(m_regex);
    options->addWidget(m_case);
    options->addWidget(m_word);
    options->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_find);
    buttons->addWidget(m_stop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(options);
    layout->addLayout(buttons);
    resize(460, 170);

    connect(m_find, &QPushButton::clicked, this, [this] { emit searchRequested(request()); });
    connect(m_stop, &QPushButton::clicked, this, &SearchWindow::stopRequested);
}

FileSearchRequest SearchWindow::request() const {
    FileSearchRequest r;
    r.pattern = m_pattern->text();
    // Stray blanks around a folder are dropped, while those in the pattern stay because they are
    // part of what to find.
    r.folder = m_folder->text().trimmed();
    r.filePatterns = split_file_patterns(m_files->text());
    r.regex = m_regex->isChecked();
    r.caseSensitive = m_case->isChecked();
    r.wholeWord = m_word->isChecked();
    return r;
}

void SearchWindow::setFolder(const QString &folder) {
    m_folder->setText(folder);
}

void SearchWindow::setPattern(const QString &pattern) {
    m_pattern->setText(pattern);
    // With the text selected, the next key typed replaces it.
    m_pattern->selectAll();
}

void SearchWindow::setSearching(bool searching) {
    // The find button stays enabled, so another searchRequested can arrive while a search is
    // running.
    m_stop->setEnabled(searching);
}

void SearchWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // QLineEdit passes Enter on to its parent, and a plain QWidget, unlike QDialog, does not press
    // its default button, so the search starts here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit searchRequested(request());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace navigation
