#include "search/findcontroller.h"

#include <QWidget>

namespace search {

FindController::FindController(editor::EditorControl *, platform::StatusBar *, QWidget *mainWindow)
    : QObject(mainWindow) {}
void FindController::open_find_window() {}

} // namespace search
