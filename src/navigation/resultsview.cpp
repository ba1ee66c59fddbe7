/*
 * Lists search results as plain text in which a line can lead to a place in a file. m_targets
 * holds one slot per text block, empty for lines that lead nowhere, so a block number is enough to
 * find the target. Adding and clearing must therefore change text and slots together. A click or
 * Enter looks up its line and emits activated if there is a target.
 */
#include "navigation/resultsview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>

namespace navigation {

ResultsView::ResultsView(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("编辑框_查找结果"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Set after setReadOnly, which replaces these flags. Keyboard selection lets the arrow keys
    // reach a line for Enter.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void ResultsView::showEvent(QShowEvent *event) {
    // The page is hidden at start-up: its font is loaded when it is first shown.
    if (!m_fontSet) {
        m_fontSet = true;
        QFont font(QStringLiteral("Courier New"));
        font.setPixelSize(14);
        setFont(font);
    }
    QPlainTextEdit::showEvent(event);
}

void ResultsView::clearResults() {
    clear();
    m_targets.clear();
    m_results = 0;
}

void ResultsView::addText(const QString &text) {
    // Split first, because each line becomes a block and needs its own slot.
    addLines(text.split(QLatin1Char('\n')), {});
}

void ResultsView::addLines(const QStringList &lines,
                           const std::vector<std::optional<ResultTarget>> &targets) {
    if (lines.isEmpty())
        return;
    // NOTE: an empty QPlainTextEdit already holds one block; the first line goes into it.
    if (m_targets.empty() && document()->isEmpty()) {
        setPlainText(lines.join(QLatin1Char('\n')));
    } else {
        appendPlainText(lines.join(QLatin1Char('\n')));
    }
    // Lines beyond the end of targets get an empty slot, so addText can pass none. A line must not
    // contain a line end itself, or later blocks would be matched to the wrong slots.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const size_t at = static_cast<size_t>(i);
        m_targets.push_back(at < targets.size() ? targets[at] : std::nullopt);
        if (m_targets.back())
            ++m_results;
    }
}

std::optional<ResultTarget> ResultsView::targetOf(int block) const {
    if (block < 0 || block >= static_cast<int>(m_targets.size()))
        return std::nullopt;
    return m_targets[static_cast<size_t>(block)];
}

void ResultsView::activateLine(int block) {
    if (const std::optional<ResultTarget> target = targetOf(block))
        emit activated(*target);
}

void ResultsView::mouseReleaseEvent(QMouseEvent *event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    // Releasing the button after dragging out a selection is not a click. The base class runs
    // first so that the selection is up to date here.
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    activateLine(cursorForPosition(event->position().toPoint()).blockNumber());
}

void ResultsView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter uses the caret's line, whereas a click uses the line under the mouse.
        activateLine(textCursor().blockNumber());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace navigation
