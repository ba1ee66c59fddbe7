#include "search/findcontroller.h"

#include "editor/editorcontrol.h"
#include "platform/outersize.h"
#include "platform/statusbar.h"
#include "platform/toolkit.h"
#include "search/editorsearch.h"
#include "search/findwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>

namespace search {

using SB = QsciScintillaBase;

void place_beside_editor(QWidget *window, QWidget *editor) {
    if (!editor || !editor->isVisible())
        return;
    constexpr int kMargin = 24;
    const QRect frame = window->frameGeometry();
    QPoint topLeft =
        editor->mapToGlobal(QPoint(editor->width() - frame.width() - kMargin, kMargin / 2));
    if (const QScreen *screen = editor->screen()) {
        const QRect room = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), room.left(),
                                std::max(room.left(), room.right() - frame.width())));
        topLeft.setY(std::clamp(topLeft.y(), room.top(),
                                std::max(room.top(), room.bottom() - frame.height())));
    }
    window->move(topLeft);
}

FindController::FindController(editor::EditorControl *editor, platform::StatusBar *status,
                               QWidget *mainWindow)
    : QObject(mainWindow), m_editor(editor), m_status(status), m_mainWindow(mainWindow) {}

FindWindow *FindController::window() const {
    return m_window;
}

void FindController::open_find_window() {
    m_status->set_status(0, QStringLiteral("状态：查找编辑器内容"));
    if (m_window) {
        // A second window would split the user's find state; bring the open one back instead.
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    m_window = new FindWindow(m_mainWindow);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_window, &FindWindow::findNextRequested, this, &FindController::find_next);
    platform::load_window(m_window, m_mainWindow, false);
    // NOTE: the frame's size is known only once the window is shown; size it again so the outer
    // size, frame included, is the window's 401 x 131.
    platform::move_control(m_window, std::nullopt, std::nullopt, 401, 131);
    platform::keep_outer_size(m_window);
    place_beside_editor(m_window, m_editor);
}

void FindController::open_find_window_with(const QString &text) {
    open_find_window();
    if (!text.isEmpty())
        m_window->setFindText(text);
}

bool FindController::find_again(bool down) {
    if (!m_last)
        return false;
    FindRequest request = *m_last;
    request.down = down;
    find_next(request);
    return true;
}

void FindController::find_next(const FindRequest &request) {
    m_last = request;
    const int flags = search_flags(request.matchCase, request.regularExpression);
    const QByteArray pattern = request.text.toUtf8();
    // Down runs from the caret to the end. Up runs backwards from the selection's start, so the
    // match just selected is skipped and repeated clicks step upwards, down to position 0.
    const MatchRange match =
        request.down
            ? find_in_editor(*m_editor, pattern, flags, m_editor->currentPos(), m_editor->length())
            : find_in_editor(*m_editor, pattern, flags, m_editor->send(SB::SCI_GETSELECTIONSTART),
                             0);
    if (match.found()) {
        m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(match.start), match.end);
        m_status->setPartText(0, QStringLiteral("状态：已经找到"));
    } else {
        m_status->setPartText(0, QStringLiteral("状态：没有找到"));
    }
    emit searched();
}

} // namespace search
