// 在文件中查找: the search window, the search started off the GUI thread, and its results
// streamed onto the 查找结果 page.

#include "navigation/navigationcontroller.h"

#include "documents/document.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "navigation/searchwindow.h"
#include "navigation/styledtext.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace navigation {

using SB = QsciScintillaBase;

// The window is built on the first call and then kept; every call refreshes its folder, and the
// pattern as well when there is a selection or a word at the caret.
void NavigationController::show_search_window() {
    if (!m_searchWindow) {
        m_searchWindow = new SearchWindow(m_window);
        connect(m_searchWindow, &SearchWindow::searchRequested, this,
                &NavigationController::searchFiles);
        connect(m_searchWindow, &SearchWindow::stopRequested, this,
                &NavigationController::stop_search);
        // A search can already be running when the window is built, so its state is copied once by
        // hand.
        m_searchWindow->setSearching(m_search->isRunning());
    }
    documents::Document *current = m_set->current();
    // The folder comes from the current document if it has a path, else from the last accepted
    // search, else the home directory. An unsaved document therefore keeps the folder used before.
    const QString folder =
        current && !current->path().isEmpty()
            ? QFileInfo(current->path()).absolutePath()
            : (m_lastSearch.folder.isEmpty() ? QDir::homePath() : m_lastSearch.folder);
    m_searchWindow->setFolder(QDir::toNativeSeparators(folder));
    editor::EditorControl *e = editor();
    const long from = e->send(SB::SCI_GETSELECTIONSTART);
    const long to = e->send(SB::SCI_GETSELECTIONEND);
    QString selected;
    // Scintilla positions are byte offsets, so the bytes are cut out first and decoded afterwards.
    // A selection of 200 bytes or more, or one holding a line end, is not used as a pattern.
    if (to > from && to - from < 200) {
        const QByteArray text = e->text().mid(from, to - from);
        if (!text.contains('\n'))
            selected = QString::fromUtf8(text);
    }
    // Without a usable selection the word touching the caret is taken. In "foo bar" with the caret
    // at 5, start moves back to 4 and end forward to 7, giving "bar".
    if (selected.isEmpty()) {
        const StyledText doc{e->text(), {}};
        const long caret = e->currentPos();
        long start = caret, end = caret;
        while (start > 0 && is_word_byte(doc.text.at(start - 1)))
            --start;
        while (end < doc.size() && is_word_byte(doc.text.at(end)))
            ++end;
        selected = QString::fromUtf8(doc.text.mid(start, end - start));
    }
    // With neither selection nor word, the pattern typed earlier stays.
    if (!selected.isEmpty())
        m_searchWindow->setPattern(selected);
    m_searchWindow->show();
    m_searchWindow->raise();
    m_searchWindow->activateWindow();
    m_searchWindow->patternEdit()->setFocus();
}

// Nothing is changed until start() accepts the request: on an error the old results and
// m_lastSearch stay as they were.
void NavigationController::searchFiles(const FileSearchRequest &asked) {
    FileSearchRequest request = asked;
    request.folder = QDir::fromNativeSeparators(request.folder);
    QString error;
    if (!m_search->start(request, &error)) {
        platform::dialogs().messageBox(error, platform::Buttons::Ok, platform::Icon::Error,
                                       QStringLiteral("在文件中查找"));
        return;
    }
    // onFound shortens paths against this folder, so it must be the request that was really
    // started, with its separators already converted.
    m_lastSearch = request;
    m_results->clearResults();
    m_results->addText(QStringLiteral("在“%1”中查找“%2”：")
                           .arg(QDir::toNativeSeparators(request.folder), request.pattern));
    if (m_showResults)
        m_showResults();
    showStatus(QStringLiteral("正在查找…"));
}

// Lines and targets are pushed in pairs, because addLines matches them by index. Each file gives a
// heading line and then one line per match.
void NavigationController::onFound(const QList<FileMatches> &batch) {
    QStringList lines;
    std::vector<std::optional<ResultTarget>> targets;
    const QDir base(m_lastSearch.folder);
    for (const FileMatches &file : batch) {
        lines << QStringLiteral("%1 （%2 处）")
                     .arg(QDir::toNativeSeparators(base.relativeFilePath(file.path)))
                     .arg(file.lines.size());
        targets.push_back(ResultTarget{file.path, nullptr, file.lines.front().line - 1L,
                                       file.lines.front().column});
        for (const LineMatch &m : file.lines) {
            lines
                << QStringLiteral("  %1: %2").arg(m.line).arg(QString::fromUtf8(m.text).trimmed());
            targets.push_back(ResultTarget{file.path, nullptr, m.line - 1L, m.column});
        }
    }
    m_results->addLines(lines, targets);
}

// The notes are independent and can add up, for example when a stopped search also met unreadable
// files.
void NavigationController::onSearchFinished(const FileSearchSummary &s) {
    QString text = QStringLiteral("共 %1 处，在 %2 个文件中（查找了 %3 个文件）")
                       .arg(s.matches)
                       .arg(s.filesMatched)
                       .arg(s.filesSearched);
    if (s.unreadable > 0)
        text += QStringLiteral("，%1 个文件无法读取").arg(s.unreadable);
    if (s.truncated)
        text += QStringLiteral("，结果太多，只列出前 %1 处").arg(s.matches);
    if (s.cancelled)
        text += QStringLiteral("，已停止");
    m_results->addText(text);
    showStatus(text);
}

void NavigationController::stop_search() {
    m_search->cancel();
}

} // namespace navigation
