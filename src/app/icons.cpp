/*
 * Finds the picture for a toolbar or status-bar glyph. A lookup pairs the glyph with a desktop
 * theme name, null where none fits, and the name of an SVG, and both go to platform::themed_icon.
 * The program icon needs no lookup: one name serves as theme name and file.
 */
#include "app/icons.h"

#include "platform/resourceicons.h"

namespace app::icons {

namespace {

struct Source {
    const char *themeName; // freedesktop icon name, or nullptr where none fits
    const char *file;      // our own SVG, the fallback
};

Source sourceOf(Glyph glyph) {
    // There is no default label, so a compiler that checks switches over enums can report a Glyph
    // added without a case.
    switch (glyph) {
    case Glyph::NewFile:
        return {"document-new", "new-file"};
    case Glyph::OpenFile:
        return {"document-open", "open-file"};
    case Glyph::SaveFile:
        return {"document-save", "save-file"};
    case Glyph::SaveAs:
        return {"document-save-as", "save-as"};
    case Glyph::OutputPanel:
        return {nullptr, "output-panel"};
    case Glyph::FunctionPanel:
        return {nullptr, "function-panel"};
    case Glyph::Undo:
        return {"edit-undo", "undo"};
    case Glyph::Redo:
        return {"edit-redo", "redo"};
    case Glyph::FirstLine:
        return {"go-top", "first-line"};
    case Glyph::LastLine:
        return {"go-bottom", "last-line"};
    case Glyph::TimeStamp:
        return {nullptr, "time-stamp"};
    case Glyph::SendMail:
        return {"mail-send", "send-mail"};
    case Glyph::FindText:
        return {"edit-find", "find-text"};
    case Glyph::FindFunction:
        return {nullptr, "find-function"};
    case Glyph::Run:
        return {"media-playback-start", "run"};
    case Glyph::Contact:
        return {nullptr, "contact"};
    case Glyph::StatusSaved:
        return {nullptr, "status-saved"};
    case Glyph::StatusFunction:
        return {nullptr, "status-function"};
    // Leaves the switch for the return below it, which also gives a value outside the enum a
    // picture instead of running off the end.
    case Glyph::StatusState:
        break;
    }
    return {nullptr, "status-state"};
}

} // namespace

QIcon icon(Glyph glyph) {
    const Source source = sourceOf(glyph);
    return platform::themed_icon(source.themeName, source.file);
}

QIcon programIcon() {
    return platform::themed_icon("tarvolen", "tarvolen");
}

} // namespace app::icons
