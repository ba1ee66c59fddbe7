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
    static std::unique_ptr<Dialogs> current = std::make_unique<QtDialogs>();
    return current;
}

// "Perl代码文件(*.pl)|*.pl|所有文件(*.*)|*.*" -> "Perl代码文件(*.pl) (*.pl);;所有文件(*.*) (*.*)"
QString toQtFilter(const QString &pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return filters.join(QStringLiteral(";;"));
}
} // namespace

Dialogs &dialogs() {
    return *instance();
}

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
    if (buttons == Buttons::SaveDiscardCancel) {
        QPushButton *save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
        QPushButton *discard =
            box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == save)
            return Button::Save;
        return box.clickedButton() == discard ? Button::Discard : Button::Cancel;
    }
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = nullptr;
    if (buttons == Buttons::OkCancel) {
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
    } else {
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
    buttons->addButton(QStringLiteral("确认输入(&O)"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

std::optional<QString> QtDialogs::fileDialog(const FileDialogRequest &request) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(request.kind == FileDialogKind::Save ? QFileDialog::AcceptSave
                                                              : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == FileDialogKind::Save ? QFileDialog::AnyFile
                                                            : QFileDialog::ExistingFile);
    // The system's own titles; replacing a file is not asked about.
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

QAction *QtDialogs::popupMenu(QMenu *menu, const QPoint &globalPos) {
    return menu->exec(globalPos); // the menu triggers the chosen action itself
}

} // namespace platform
