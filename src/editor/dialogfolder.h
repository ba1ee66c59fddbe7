#pragma once
// Where the open and save dialogs start: where the user works, never the program's own folder.

#include <QString>

namespace editor {

// The folder of currentFile when it has one that exists, else the folder chosen last (kept in
// the settings across starts) when it still exists, else the home folder.
QString dialog_start_folder(const QString &currentFile);
// Remembers the folder of a path chosen in an open or save dialog.
void remember_dialog_folder(const QString &chosenPath);

} // namespace editor
