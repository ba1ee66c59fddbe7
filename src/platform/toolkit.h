#pragma once
// The window toolkit operations the rest of the program is written against.

#include "platform/dialogs.h"

#include <QString>
#include <QVariant>
#include <optional>

class QMenu;
class QObject;
class QWidget;

namespace platform {

// Names a control of a window definition and puts it at its design position and size.
template <typename W>
W *place(W *control, const char *name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// Outer geometry (frame included for top-level windows). An omitted value, or a width or height
// of -1, keeps the current one; an unchanged rectangle does nothing.
void move_control(QWidget *control, std::optional<int> left = std::nullopt,
                  std::optional<int> top = std::nullopt, std::optional<int> width = std::nullopt,
                  std::optional<int> height = std::nullopt);

enum class Property { Left, Top, Width, Height, CurrentPage, CurrentItem };

// CurrentPage / CurrentItem are the Qt properties "currentPage" / "currentItem" of the control.
QVariant get_property(QObject *control, Property property);
// Writing left or top keeps the size, width or height keeps the position; negative sizes become 0.
void set_property(QObject *control, Property property, const QVariant &value);

int client_width(QWidget *control);
int client_height(QWidget *control);
void set_focus(QWidget *control);

Button message_box(const QString &text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                   const QString &caption = QString());
std::optional<QString> input_box(const QString &prompt, const QString &title = QString());

// The file-dialog component: its file name keeps the last choice and pre-fills the next dialog.
struct FileDialogComponent {
    FileDialogKind kind = FileDialogKind::Open;
    QString filter;
    QString initialDirectory;
    QString fileName;
};
bool run_file_dialog(FileDialogComponent &component);

// Pops the menu up 3 pixels right of and below the mouse pointer; the chosen item's action runs.
void popup_menu(QWidget *window, QMenu *menu);

void load_window(QWidget *window, QWidget *parent, bool modal);
void close_window(QWidget *window);
void process_pending_events();
int screen_width();
int screen_height();
QString program_directory();
// Closes all windows and leaves every event loop; the program then ends with this status.
void end_program(int status);

} // namespace platform
