/*
 * Implements the program's dialogs with Qt widgets behind a replaceable Dialogs object. Callers go
 * through dialogs(), which returns the current object, and setDialogs can put another in its
 * place. Each dialog blocks in exec() and its outcome is turned into a plain value: a Button, or
 * an optional that is empty when the user cancels. The dialogs are built on the stack, so their
 * buttons and fields live only until the method returns.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {
std::unique_ptr<Dialogs> &instance() {
    // Made on the first call; the reference returned lets setDialogs change the stored pointer
    // itself.
    static std::unique_ptr<Dialogs> current = std::make_unique<QtDialogs>();
    return current;
}

// "Perl代码文件(*.pl)|*.pl|所有文件(*)|*" -> "Perl代码文件(*.pl);;所有文件(*)": a description that
// already ends in its patterns is shown as it is, otherwise they are added in brackets.
QString toQtFilter(const QString &pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs and an unpaired last one is dropped. "Text|*.txt;*.log" gives the
    // patterns "*.txt *.log" and the filter "Text (*.txt *.log)", since Qt separates patterns by
    // blanks.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        if (parts[i].endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters << parts[i];
        else
            filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}
} // namespace

Dialogs &dialogs() {
    return *instance();
}

// The caller now owns the previous object and can pass it back later; dropping it destroys it, and
// references to it from dialogs() are then dangling. The replacement must not be null, because
// dialogs() dereferences it.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement) {
    std::unique_ptr<Dialogs> previous = std::move(instance());
    instance() = std::move(replacement);
    return previous;
}

Button QtDialogs::messageBox(const QString &text, Buttons buttons, Icon icon,
                             const QString &caption) {
    // Owned by no window, modal for the whole program.
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    caption.isEmpty() ? kDefaultCaption : caption, text);
    box.setWindowModality(Qt::ApplicationModal);
    // Both sets differ only in the first button's label, and both report it as Button::Save.
    if (buttons == Buttons::SaveDiscardCancel || buttons == Buttons::SaveAllDiscardCancel) {
        QPushButton *save =
            box.addButton(buttons == Buttons::SaveAllDiscardCancel ? QStringLiteral("全部保存")
                                                                   : QStringLiteral("保存"),
                          QMessageBox::AcceptRole);
        QPushButton *discard =
            box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        // Escape and the window's close button count as a click on cancel, so neither leads to
        // Save or Discard.
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == save)
            return Button::Save;
        return box.clickedButton() == discard ? Button::Discard : Button::Cancel;
    }
    if (buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultYes) {
        QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        // Replacing a file is never the default: Enter keeps it. Recovering text is.
        box.setDefaultButton(buttons == Buttons::YesNo ? no : yes);
        // Closing the box answers No, even where Yes is the default.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? Button::Yes : Button::No;
    }
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = nullptr;
    if (buttons == Buttons::OkCancel) {
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
    } else {
        // With a single button, Escape presses it, so the box can be dismissed and still yields
        // Button::Ok.
        box.setEscapeButton(ok);
    }
    box.setDefaultButton(ok);
    box.exec();
    if (buttons == Buttons::OkCancel && box.clickedButton() != ok)
        return Button::Cancel; // closing the box counts as Cancel
    return Button::Ok;
}

std::optional<QString> QtDialogs::inputBox(const QString &prompt, const QString &title) {
    QDialog dialog;
    dialog.setWindowTitle(title.isEmpty() ? kDefaultInputTitle : title);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("inputText"));
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(&dialog);
    // A button box makes its first accept button the default, so Enter confirms the input.
    buttons->addButton(QStringLiteral("确认输入(&O)"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // An accepted empty field gives an empty string, which differs from the nullopt of a cancelled
    // dialog.
    return edit->text();
}

std::optional<QString> QtDialogs::fileDialog(const FileDialogRequest &request) {
    // activeWindow() is null when no window of the program is active; the dialog then has no
    // parent.
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(request.kind == FileDialogKind::Save ? QFileDialog::AcceptSave
                                                              : QFileDialog::AcceptOpen);
    // Saving must allow a name that does not exist yet, hence AnyFile.
    dialog.setFileMode(request.kind == FileDialogKind::Save ? QFileDialog::AnyFile
                                                            : QFileDialog::ExistingFile);
    // The system's own titles. Replacing a file is asked about by the caller, in its own words
    // and through this seam, so the dialog does not ask a second time.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(toQtFilter(request.filter));
    dialog.setDirectory(request.initialDirectory);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QStringList> QtDialogs::openFileNames(const FileDialogRequest &request) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(toQtFilter(request.filter));
    dialog.setDirectory(request.initialDirectory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The list holds at least one name, since an empty choice was turned into nullopt above.
    return dialog.selectedFiles();
}

QAction *QtDialogs::popupMenu(QMenu *menu, const QPoint &globalPos) {
    // The result is null when the menu is closed without a choice.
    return menu->exec(globalPos); // the menu triggers the chosen action itself
}

} // namespace platform
