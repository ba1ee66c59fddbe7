/*
 * Turns user commands into messages for the editor control and keeps track of which file the
 * document is saved to. Opening and both ways of saving share one file dialog object and one
 * current path. A path becomes current only after its file has been read or written successfully,
 * so a cancelled or failed command leaves the former path in place. Margin clicks arrive here as
 * well and fold lines or toggle a marker.
 */
#include "editor/documentcommands.h"

#include "editor/editorcontrol.h"
#include "editor/timestamp.h"
#include "platform/filewrite.h"
#include "platform/statusbar.h"

#include <QFile>
#include <QWidget>

namespace editor {

using SB = QsciScintillaBase;

DocumentCommands::DocumentCommands(EditorControl *editor, platform::StatusBar *status,
                                   QWidget *mainWindow, const QString &mainTitle)
    : QObject(mainWindow), m_editor(editor), m_status(status), m_mainWindow(mainWindow),
      m_mainTitle(mainTitle) {}

// Keeps the path and the window title in step, so change m_currentFile only through here. An empty
// path means no file.
void DocumentCommands::setCurrentFile(const QString &path) {
    m_currentFile = path;
    m_mainWindow->setWindowTitle(path.isEmpty() ? m_mainTitle
                                                : QString::fromUtf8(kCaptionPrefix) + path);
}

// The dialog object is shared, so its kind, folder and filter are set again before each run. The
// chosen name is left in m_fileDialog.fileName, which callers read only after a true result.
bool DocumentCommands::runDialog(platform::FileDialogKind kind) {
    m_fileDialog.kind = kind;
    m_fileDialog.initialDirectory = platform::program_directory();
    m_fileDialog.filter = QString::fromUtf8(kFileFilter);
    return platform::run_file_dialog(m_fileDialog);
}

void DocumentCommands::new_document() {
    // An empty document needs no question. Cancelling returns before the text, path or encoding is
    // touched.
    if (m_editor->length() != 0) {
        if (platform::message_box(QStringLiteral("是否要关闭当前文件？"),
                                  platform::Buttons::OkCancel) != platform::Button::Ok)
            return;
        m_editor->send(SB::SCI_CLEARALL);
    }
    // A new document has no file: "保存" must not write it over the file opened before.
    setCurrentFile(QString());
    m_editor->setEncoding(text::Encoding::Gbk);
}

void DocumentCommands::open_document() {
    if (!runDialog(platform::FileDialogKind::Open))
        return;
    const QString path = m_fileDialog.fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::message_box(QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString()),
                              platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("打开文件："));
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no error result of its own and may return only part of the file, so the error
    // state is checked before the old text is replaced.
    if (file.error() != QFileDevice::NoError) {
        platform::message_box(QStringLiteral("读取文件“%1”失败：%2").arg(path, file.errorString()),
                              platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("打开文件："));
        return;
    }
    const text::Encoding encoding = text::detectEncoding(bytes);
    m_editor->setDocumentBytes(text::toDocument(bytes, encoding));
    // Undoing into the previous file's text would let "保存" write it into this file.
    m_editor->send(SB::SCI_EMPTYUNDOBUFFER);
    // Kept with the document because writeDocumentTo converts back with it: a file opened as GBK
    // is saved as GBK.
    m_editor->setEncoding(encoding);
    setCurrentFile(path);
}

bool DocumentCommands::writeDocumentTo(const QString &path) {
    const QByteArray bytes = text::fromDocument(m_editor->text(), m_editor->encoding());
    QString reason;
    if (!platform::write_whole_file(path, bytes, &reason)) {
        platform::message_box(QStringLiteral("保存文件“%1”失败：%2").arg(path, reason),
                              platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("保存文件："));
        return false;
    }
    return true;
}

void DocumentCommands::save_document() {
    // Without a current file there is nowhere to write, so a plain save becomes a save under a
    // chosen name.
    if (m_currentFile.isEmpty()) {
        save_document_as();
        return;
    }
    if (writeDocumentTo(m_currentFile))
        m_status->set_status(2, QStringLiteral("是否保存：真"));
}

void DocumentCommands::save_document_as() {
    if (!runDialog(platform::FileDialogKind::Save))
        return;
    const QString path = m_fileDialog.fileName;
    if (!writeDocumentTo(path))
        return;
    // Set only after the write succeeded; after a failure the next save still goes to the earlier
    // file.
    setCurrentFile(path);
    m_status->set_status(2, QStringLiteral("是否保存：真"));
}

void DocumentCommands::insert_time_stamp() {
    m_editor->addText(time_stamp_line());
}
void DocumentCommands::undo() {
    m_editor->send(SB::SCI_UNDO);
}
void DocumentCommands::redo() {
    m_editor->send(SB::SCI_REDO);
}
void DocumentCommands::copy() {
    m_editor->send(SB::SCI_COPY);
}
void DocumentCommands::paste() {
    m_editor->send(SB::SCI_PASTE);
}
void DocumentCommands::cut() {
    m_editor->send(SB::SCI_CUT);
}
void DocumentCommands::go_to_first_line() {
    m_editor->gotoLine(0);
}
void DocumentCommands::go_to_last_line() {
    // The count is one past the last zero-based line (10 lines are 0 to 9); Scintilla takes a line
    // beyond the end as the last one.
    m_editor->gotoLine(m_editor->lineCount());
}

void DocumentCommands::on_margin_click(int, int position, int margin) {
    const long line = m_editor->lineFromPosition(position);
    if (margin == 2) {
        m_editor->send(SB::SCI_TOGGLEFOLD, static_cast<unsigned long>(line));
    } else if (margin == 0) {
        // SCI_MARKERGET returns a bit mask with bit n standing for marker n, so marker 1 alone
        // reads as 1 << 1 = 2.
        if (m_editor->send(SB::SCI_MARKERGET, static_cast<unsigned long>(line)) == 2)
            m_editor->send(SB::SCI_MARKERDELETE, static_cast<unsigned long>(line), 1);
        else
            m_editor->send(SB::SCI_MARKERADD, static_cast<unsigned long>(line), 1);
    }
}

} // namespace editor
