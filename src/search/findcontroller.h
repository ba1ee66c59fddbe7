#pragma once
// Opens the Find window and carries out its searches on the code editor.

#include "search/findwindow.h"

#include <QObject>
#include <QPointer>
#include <optional>

class QWidget;
namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}

namespace search {

// Moves a tool window beside the editor (inside its top-right corner), on the screen, so it
// covers neither the function tree nor the text at the editor's left.
void place_beside_editor(QWidget *window, QWidget *editor);

class FindController : public QObject {
    Q_OBJECT
public:
    FindController(editor::EditorControl *editor, platform::StatusBar *status, QWidget *mainWindow);

    // The open Find window, nullptr when it is closed.
    FindWindow *window() const;

    // One search from the editor's current caret or selection; selects the match and reports
    // found / not found in status part 0 without re-dividing the bar.
    void find_next(const FindRequest &request);
    // The last search again, downwards or upwards, without the window. False when there was none.
    bool find_again(bool down);
    const std::optional<FindRequest> &lastRequest() const { return m_last; }

public slots:
    void open_find_window();
    // Opens the window with the find text filled in and selected.
    void open_find_window_with(const QString &text);

signals:
    // After each search, so that a repeat (F3) knows which search was the last.
    void searched();

private:
    editor::EditorControl *m_editor;
    platform::StatusBar *m_status;
    QWidget *m_mainWindow;
    // Deleted when the user closes it, so a new one starts from its initial state.
    QPointer<FindWindow> m_window;
    std::optional<FindRequest> m_last;
};

} // namespace search
