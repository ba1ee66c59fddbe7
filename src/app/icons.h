#pragma once
// Toolbar and status-bar pictures, painted in code at 16 x 16.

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

} // namespace app::icons
