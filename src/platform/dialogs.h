#pragma once
// The dialog seam: every modal box, input box, file dialog and context menu goes through here,
// so tests can answer them. The Qt implementation shows the real dialogs.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QMenu;
class QAction;
class QPoint;
class QWidget;

namespace platform {

// SaveDiscardCancel: 保存 / 不保存 / 取消, answered Save / Discard / Cancel. SaveAllDiscardCancel:
// 全部保存 / 不保存 / 取消, answered Save / Discard / Cancel. YesNo: 是 / 否, answered Yes / No
// (closing the box is No).
// YesNo: Enter and Esc answer 否. YesNoDefaultYes: Enter answers 是, where 否 would lose work.
enum class Buttons {
    Ok,
    OkCancel,
    SaveDiscardCancel,
    SaveAllDiscardCancel,
    YesNo,
    YesNoDefaultYes
};
enum class Icon { None, Error };
enum class Button { Ok, Cancel, Save, Discard, Yes, No };
enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString filter; // description|pattern pairs joined by "|"; empty for none
    QString initialDirectory;
    QString fileName; // pre-filled choice
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // caption empty -> the default caption "信息：".
    virtual Button messageBox(const QString &text, Buttons buttons, Icon icon,
                              const QString &caption) = 0;
    // nullopt when cancelled. title empty -> "请输入：".
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &title) = 0;
    // The chosen path, or nullopt when cancelled.
    virtual std::optional<QString> fileDialog(const FileDialogRequest &request) = 0;
    // An open dialog in which several existing files may be chosen; nullopt when cancelled.
    virtual std::optional<QStringList> openFileNames(const FileDialogRequest &request) = 0;
    // Shows the menu at a global position; the chosen item's action has run when this returns.
    // Returns it, or nullptr when nothing was chosen.
    virtual QAction *popupMenu(QMenu *menu, const QPoint &globalPos) = 0;
};

Dialogs &dialogs();
// Installs another implementation (tests); returns the previous one.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement);

// The real dialogs.
class QtDialogs : public Dialogs {
public:
    Button messageBox(const QString &text, Buttons buttons, Icon icon,
                      const QString &caption) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title) override;
    std::optional<QString> fileDialog(const FileDialogRequest &request) override;
    std::optional<QStringList> openFileNames(const FileDialogRequest &request) override;
    QAction *popupMenu(QMenu *menu, const QPoint &globalPos) override;
};

inline const QString kDefaultCaption = QStringLiteral("信息：");
inline const QString kDefaultInputTitle = QStringLiteral("请输入：");

} // namespace platform
