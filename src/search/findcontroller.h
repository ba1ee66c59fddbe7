#pragma once
// Opens the Find window and carries out its searches. Placeholder until the Find window lands.

#include <QObject>

class QWidget;
namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}

namespace search {

class FindController : public QObject {
    Q_OBJECT
public:
    FindController(editor::EditorControl *editor, platform::StatusBar *status,
                   QWidget *mainWindow);

public slots:
    void open_find_window();
};

} // namespace search
