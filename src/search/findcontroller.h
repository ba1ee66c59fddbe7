#pragma once
// Opens the Find window and carries out its searches on the code editor.

#include <QObject>
#include <QPointer>

class QWidget;
namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}

namespace search {

class FindWindow;
struct FindRequest;

class FindController : public QObject {
    Q_OBJECT
public:
    FindController(editor::EditorControl *editor, platform::StatusBar *status, QWidget *mainWindow);

    // The open Find window, nullptr when it is closed.
    FindWindow *window() const;

    // One search from the editor's current caret or selection; selects the match and reports
    // found / not found in status part 0 without re-dividing the bar.
    void find_next(const FindRequest &request);

public slots:
    void open_find_window();

private:
    editor::EditorControl *m_editor;
    platform::StatusBar *m_status;
    QWidget *m_mainWindow;
    // Deleted when the user closes it, so a new one starts from its initial state.
    QPointer<FindWindow> m_window;
};

} // namespace search
