#include "editor/documentcommands.h"

#include "editor/editorcontrol.h"
#include "editor/lineends.h"
#include "editor/linenumbermargin.h"
#include "editor/timestamp.h"
#include "platform/filewrite.h"
#include "platform/statusbar.h"
#include "text/localeencoding.h"

#include <QFile>
#include <QWidget>

namespace editor {

using SB = QsciScintillaBase;

DocumentCommands::DocumentCommands(EditorControl *editor, platform::StatusBar *status,
                                   QWidget *mainWindow, const QString &mainTitle)
    : QObject(mainWindow), m_editor(editor), m_status(status), m_mainWindow(mainWindow),
      m_mainTitle(mainTitle) {
    m_editor->setEncoding(text::locale_encoding());
    keep_line_number_margin_fitted(*m_editor);
    connect(m_editor->view(), &SB::SCN_SAVEPOINTLEFT, this, [this] { setSavedStatus(false); });
    connect(m_editor->view(), &SB::SCN_SAVEPOINTREACHED, this, [this] {
        if (!m_encodingChanged)
            setSavedStatus(true);
    });
}

void DocumentCommands::track_save_point() {
    m_trackingSavePoint = true;
}

void DocumentCommands::setSavedStatus(bool saved) {
    if (!m_trackingSavePoint)
        return; // the start-up text is no change: the status keeps its first text
    m_status->set_status(2,
                         saved ? QStringLiteral("是否保存：真") : QStringLiteral("是否保存：假"));
}

bool DocumentCommands::is_modified() const {
    return m_editor->send(SB::SCI_GETMODIFY) != 0 || m_encodingChanged;
}

void DocumentCommands::mark_saved() {
    m_encodingChanged = false;
    m_editor->send(SB::SCI_SETSAVEPOINT);
    setSavedStatus(true);
}

bool DocumentCommands::maybe_save() {
    if (!is_modified())
        return true;
    switch (platform::message_box(QString::fromUtf8(kSaveQuestion),
                                  platform::Buttons::SaveDiscardCancel)) {
    case platform::Button::Save:
        return save_document();
    case platform::Button::Discard:
        return true;
    default:
        return false;
    }
}

QString DocumentCommands::format_text() const {
    return QStringLiteral("%1  %2").arg(
        QString::fromLatin1(text::encoding_name(m_editor->encoding())),
        line_end_name(static_cast<int>(m_editor->send(SB::SCI_GETEOLMODE))));
}

void DocumentCommands::setCurrentFile(const QString &path) {
    m_currentFile = path;
    m_mainWindow->setWindowTitle(path.isEmpty() ? m_mainTitle
                                                : QString::fromUtf8(kCaptionPrefix) + path);
}

bool DocumentCommands::runDialog(platform::FileDialogKind kind) {
    m_fileDialog.kind = kind;
    m_fileDialog.initialDirectory = platform::program_directory();
    m_fileDialog.filter = QString::fromUtf8(kFileFilter);
    return platform::run_file_dialog(m_fileDialog);
}

void DocumentCommands::new_document() {
    // Unsaved changes get the save question; otherwise a document with text gets the close
    // question "新建" always asked, so nobody is asked twice.
    if (is_modified()) {
        if (!maybe_save())
            return;
    } else if (m_editor->length() != 0) {
        if (platform::message_box(QStringLiteral("是否要关闭当前文件？"),
                                  platform::Buttons::OkCancel) != platform::Button::Ok)
            return;
    }
    m_editor->send(SB::SCI_CLEARALL);
    // A new document has no file: "保存" must not write it over the file opened before.
    setCurrentFile(QString());
    m_editor->send(SB::SCI_SETEOLMODE, SB::SC_EOL_LF);
    m_editor->setEncoding(text::locale_encoding());
    mark_saved();
    emit formatChanged();
}

void DocumentCommands::open_document() {
    if (!maybe_save())
        return;
    if (!runDialog(platform::FileDialogKind::Open))
        return;
    open_file(m_fileDialog.fileName);
}

bool DocumentCommands::open_file(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::message_box(QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString()),
                              platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("打开文件："));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        platform::message_box(QStringLiteral("读取文件“%1”失败：%2").arg(path, file.errorString()),
                              platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("打开文件："));
        return false;
    }
    const text::Encoding encoding = text::detectEncoding(bytes);
    m_editor->setDocumentBytes(text::toDocument(bytes, encoding));
    // Undoing into the previous file's text would let "保存" write it into this file.
    m_editor->send(SB::SCI_EMPTYUNDOBUFFER);
    m_editor->setEncoding(encoding);
    // The file's own line ends stay: Enter and the time stamp use the kind its first line end has.
    m_editor->send(SB::SCI_SETEOLMODE, static_cast<unsigned long>(detect_eol_mode(bytes)));
    setCurrentFile(path);
    mark_saved();
    emit formatChanged();
    emit fileOpened(path);
    return true;
}

bool DocumentCommands::convert_encoding(text::Encoding target) {
    if (target == m_editor->encoding())
        return true;
    if (target == text::Encoding::Gbk) {
        if (const std::optional<char32_t> c = text::first_character_outside_gbk(m_editor->text())) {
            const QString shown = QString::fromUcs4(&*c, 1);
            platform::message_box(
                QStringLiteral("字符“%1”(U+%2)无法用 GBK 编码保存，文件编码保持不变。")
                    .arg(shown, QString::number(static_cast<uint>(*c), 16)
                                    .toUpper()
                                    .rightJustified(4, QLatin1Char('0'))),
                platform::Buttons::Ok, platform::Icon::Error, QStringLiteral("编码："));
            emit formatChanged();
            return false;
        }
    }
    m_editor->setEncoding(target);
    // The text is the same, the file's bytes are not: the document now differs from the file.
    m_encodingChanged = true;
    setSavedStatus(false);
    emit formatChanged();
    return true;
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

bool DocumentCommands::save_document() {
    if (m_currentFile.isEmpty())
        return save_document_as();
    if (!writeDocumentTo(m_currentFile))
        return false;
    mark_saved();
    emit fileSaved(m_currentFile);
    return true;
}

bool DocumentCommands::save_document_as() {
    if (!runDialog(platform::FileDialogKind::Save))
        return false;
    const QString path = m_fileDialog.fileName;
    if (!writeDocumentTo(path))
        return false;
    setCurrentFile(path);
    mark_saved();
    emit fileSaved(path);
    return true;
}

void DocumentCommands::insert_time_stamp() {
    m_editor->addText(time_stamp_line(document_line_end(*m_editor)));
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
    m_editor->gotoLine(m_editor->lineCount());
}

namespace {
constexpr long kBookmarkBit = 1L << 1; // marker 1
} // namespace

void DocumentCommands::on_margin_click(int, int position, int margin) {
    const long line = m_editor->lineFromPosition(position);
    if (margin == 2) {
        m_editor->send(SB::SCI_TOGGLEFOLD, static_cast<unsigned long>(line));
    } else if (margin == 0) {
        // The bookmark's own bit: the line may carry other marks (a run's or a check's).
        if (m_editor->send(SB::SCI_MARKERGET, static_cast<unsigned long>(line)) & kBookmarkBit)
            m_editor->send(SB::SCI_MARKERDELETE, static_cast<unsigned long>(line), 1);
        else
            m_editor->send(SB::SCI_MARKERADD, static_cast<unsigned long>(line), 1);
    }
}

} // namespace editor
