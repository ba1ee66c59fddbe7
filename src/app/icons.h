#pragma once
// Toolbar and status-bar pictures: the desktop theme's icon where a standard name fits, otherwise
// (and as fallback) our own SVG, sharp at every scale.

#include <QIcon>

namespace app::icons {

enum class Glyph {
    NewFile,
    OpenFile,
    SaveFile,
    SaveAs,
    OutputPanel,
    FunctionPanel,
    Undo,
    Redo,
    FirstLine,
    LastLine,
    TimeStamp,
    SendMail,
    FindText,
    FindFunction,
    Run,
    Contact,
    StatusSaved,
    StatusFunction,
    StatusState
};

QIcon icon(Glyph glyph);
// The program's own icon (window, desktop menu).
QIcon programIcon();

} // namespace app::icons
