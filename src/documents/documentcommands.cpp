/*
 * Carries out the document commands on one shared editor view: text, encoding and save commands
 * act on the document that is current in the set. Work on another document switches to it first,
 * as save and close_document do. Changes made outside reach check_on_disk through the watcher,
 * check_files_on_disk or a check postponed until the document is shown, and may end in reload.
 * Opening, saving and reloading refresh the disk stamp before mark_saved and the signals, since
 * comparing stamps is how the program's own writes are told from another program's.
 */
#include "documents/documentcommands.h"

#include "documents/document.h"
#include "documents/documentset.h"
#include "editor/dialogfolder.h"
#include "editor/editorcontrol.h"
#include "editor/lineends.h"
#include "editor/linenumbermargin.h"
#include "editor/timestamp.h"
#include "platform/filewrite.h"
#include "platform/statusbar.h"
#include "text/localeencoding.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace documents {

using SB = QsciScintillaBase;

DocumentCommands::DocumentCommands(DocumentSet *set, platform::StatusBar *status,
                                   QWidget *mainWindow, const QString &mainTitle)
    : QObject(mainWindow), m_set(set), m_status(status), m_mainWindow(mainWindow),
      m_mainTitle(mainTitle), m_watcher(new QFileSystemWatcher(this)) {
    editor::EditorControl *e = editor();
    // A new text has no bytes to detect an encoding from, so the first document starts with the
    // locale's. The document's own field is set along with the view's, because the two are kept
    // separately.
    e->setEncoding(text::locale_encoding());
    m_set->current()->encoding = e->encoding();
    editor::keep_line_number_margin_fitted(*e);
    // Both signals lead to onSavePoint, which books them on the current document.
    connect(e->view(), &SB::SCN_SAVEPOINTLEFT, this, [this] { onSavePoint(false); });
    connect(e->view(), &SB::SCN_SAVEPOINTREACHED, this, [this] { onSavePoint(true); });
    connect(m_set, &DocumentSet::currentChanged, this, &DocumentCommands::onCurrentChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
        // An editor that saves by renaming a new file into place ends the watch: renew it.
        if (QFileInfo::exists(path))
            m_watcher->addPath(path);
        for (Document *document : m_set->documents())
            if (document->path() == path)
                check_on_disk(document);
    });
    // The class listens to its own signals, so each path it opens or saves is watched without the
    // commands calling watch themselves.
    connect(this, &DocumentCommands::fileOpened, this, &DocumentCommands::watch);
    connect(this, &DocumentCommands::fileSaved, this, &DocumentCommands::watch);
    connect(m_set, &DocumentSet::documentRemoved, this, [this](Document *document) {
        if (!document->path().isEmpty())
            m_watcher->removePath(document->path());
    });
    createActions();
}

// The view belongs to the set and shows the current document; a caller that means another document
// must make that one current before using this.
editor::EditorControl *DocumentCommands::editor() const {
    return m_set->view();
}

QString DocumentCommands::currentFile() const {
    return m_set->current()->path();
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

// Reaching the save point means only that the text matches the file. If UTF-8 was switched to GBK
// and the user then undoes every edit, textModified becomes false but encodingChanged stays true,
// so the status must not turn to saved.
void DocumentCommands::onSavePoint(bool reached) {
    Document *document = m_set->current();
    document->textModified = !reached;
    if (!reached || !document->encodingChanged)
        setSavedStatus(reached);
    m_set->notifyChanged(document);
}

// Title and saved status are rebuilt from the document's own fields, since the save point signals
// tell only of changes made while a document is shown.
void DocumentCommands::onCurrentChanged(Document *document) {
    setCurrentFile(document->path());
    setSavedStatus(!m_set->isModified(document));
    emit formatChanged();
    if (document->diskCheckPending) {
        // After the switch has finished: the check may ask a question.
        QTimer::singleShot(0, this, [this, document = QPointer<Document>(document)] {
            // The document may have been closed or left again before the timer fires: QPointer is
            // null in the first case. In the second, diskCheckPending is still set and the next
            // switch to it tries again.
            if (document && document == m_set->current())
                check_on_disk(document);
        });
    }
}

void DocumentCommands::watch(const QString &path) {
    if (path.isEmpty())
        return;
    // A save renames a new file into place: the watch follows the name, not the old file.
    m_watcher->removePath(path);
    // Adding the path again after removing it makes the watcher look the name up anew.
    m_watcher->addPath(path);
}

void DocumentCommands::check_files_on_disk() {
    for (Document *document : m_set->documents())
        if (!document->path().isEmpty() && !(stamp_of(document->path()) == document->disk))
            check_on_disk(document);
}

// Compares the file with the stamp of the last read or write and settles the difference in stages:
// gone, back again, not shown, and changed while shown. Only the last can reload, and m_checking
// keeps a second call from asking while a question is open.
void DocumentCommands::check_on_disk(Document *document) {
    if (!m_set->contains(document) || document->path().isEmpty() || m_checking)
        return;
    const DiskStamp now = stamp_of(document->path());
    // An equal stamp is not enough to stop: a file that was deleted and put back unchanged still
    // has its mark to lose.
    if (now == document->disk && !document->deletedOnDisk)
        return;
    if (!now.exists) {
        // Never closed silently: the tab says so, and 保存 writes the file again.
        if (!document->deletedOnDisk) {
            // The disk stamp stays that of the last read or write, so a file that comes back can
            // be compared with it.
            document->deletedOnDisk = true;
            m_set->notifyChanged(document);
        }
        return;
    }
    if (document->deletedOnDisk) {
        document->deletedOnDisk = false;
        m_set->notifyChanged(document);
    }
    // The file is back with the size and time it had, so there is nothing to read again.
    if (now == document->disk)
        return;
    // reload works on the view and so on the current document. For the others a flag is left,
    // which onCurrentChanged picks up.
    if (document != m_set->current()) {
        document->diskCheckPending = true;
        return;
    }
    document->diskCheckPending = false;
    if (m_set->isModified(document)) {
        // The message box lets events run while it waits, so the watcher can call in here again;
        // without the flag a second question could open over the first.
        m_checking = true;
        const bool again =
            platform::message_box(QStringLiteral("文件已被其他程序修改，是否重新载入？"),
                                  platform::Buttons::YesNo, platform::Icon::None,
                                  document->displayName() + QStringLiteral("：")) ==
            platform::Button::Yes;
        m_checking = false;
        // The document may have been closed or switched away from during the question, so both are
        // tested again. The stamp kept is the one taken before the question: a change made while
        // it was open still differs from it.
        if (!again || !m_set->contains(document) || document != m_set->current()) {
            // Kept as it is: the same change is not asked about again.
            if (m_set->contains(document))
                document->disk = now;
            return;
        }
    }
    reload();
}

// Replaces the text in the view, so the document to reload must be the current one, and unsaved
// changes must have been settled by the caller.
bool DocumentCommands::reload() {
    Document *document = m_set->current();
    QFile file(document->path());
    if (!file.open(QIODevice::ReadOnly)) {
        platform::message_box(
            QStringLiteral("无法重新载入“%1”：%2").arg(document->path(), file.errorString()),
            platform::Buttons::Ok, platform::Icon::Error, QStringLiteral("打开文件："));
        // Taking the new stamp even on failure keeps the same change from bringing up this message
        // at each later check.
        document->disk = stamp_of(document->path());
        return false;
    }
    const QByteArray bytes = file.readAll();
    editor::EditorControl *e = editor();
    // The caret stays on its line and column as far as the new text allows, the view where it was.
    const long line = e->lineFromPosition(e->currentPos());
    // A column counts a tab by its width, not as one character. SCI_FINDCOLUMN below counts the
    // same way, which makes it the right partner for finding the place again.
    const long column = e->send(SB::SCI_GETCOLUMN, static_cast<unsigned long>(e->currentPos()));
    const long firstLine = e->send(SB::SCI_GETFIRSTVISIBLELINE);
    const text::Encoding encoding = text::detectEncoding(bytes);
    e->setDocumentBytes(text::toDocument(bytes, encoding));
    // Undo must not lead back to the text from before the reload.
    e->send(SB::SCI_EMPTYUNDOBUFFER);
    e->setEncoding(encoding);
    document->encoding = encoding;
    e->send(SB::SCI_SETEOLMODE, static_cast<unsigned long>(editor::detect_eol_mode(bytes)));
    const long position = e->send(
        SB::SCI_FINDCOLUMN, static_cast<unsigned long>(std::min(line, e->lineCount() - 1)), column);
    e->send(SB::SCI_SETSEL, static_cast<unsigned long>(position), position);
    // Has to follow SCI_SETSEL, which scrolls to bring the caret into view and would undo the
    // restored position.
    e->send(SB::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
    document->disk = stamp_of(document->path());
    mark_saved();
    emit formatChanged();
    m_status->set_status(0, QStringLiteral("状态：已重新载入 %1").arg(document->displayName()));
    return true;
}

bool DocumentCommands::is_modified() const {
    return m_set->isModified(m_set->current());
}

void DocumentCommands::mark_saved() {
    Document *document = m_set->current();
    // Cleared before the save point is set: onSavePoint runs from that message and holds back the
    // saved status while an encoding change is pending.
    document->encodingChanged = false;
    editor()->send(SB::SCI_SETSAVEPOINT);
    // Flag and status are also set directly, so the result does not hang on the view's
    // notification.
    document->textModified = false;
    setSavedStatus(true);
    m_set->notifyChanged(document);
}

// Asks about the current document only. After Discard the document still counts as modified; the
// caller has to go on and close it or drop its text.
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

// Collects the modified documents before asking, so the names shown and the documents saved are
// the same list, whatever saving does to their state.
bool DocumentCommands::maybe_save_all() {
    QList<Document *> modified;
    for (Document *document : m_set->documents())
        if (m_set->isModified(document))
            modified.append(document);
    if (modified.isEmpty())
        return true;
    QStringList names;
    for (Document *document : modified)
        names << (document->path().isEmpty() ? document->displayName() : document->path());
    switch (platform::message_box(
        QStringLiteral("以下文件有未保存的修改：\n%1\n\n是否保存？").arg(names.join(u'\n')),
        platform::Buttons::SaveAllDiscardCancel)) {
    case platform::Button::Save:
        // Documents saved before a failure stay saved; the loop stops at the first that fails or
        // whose save dialog is cancelled.
        for (Document *document : modified)
            if (!save(document)) {
                platform::message_box(
                    QStringLiteral("“%1”没有保存，程序没有退出。").arg(document->displayName()),
                    platform::Buttons::Ok, platform::Icon::Error, QStringLiteral("保存文件："));
                return false;
            }
        return true;
    // Nothing is written here, so documentSettled has to be sent for each document. In the Save
    // case save_document sends it.
    case platform::Button::Discard:
        for (Document *document : modified)
            emit documentSettled(document);
        return true;
    default:
        return false;
    }
}

QString DocumentCommands::format_text() const {
    return QStringLiteral("%1  %2").arg(
        QString::fromLatin1(text::encoding_name(editor()->encoding())),
        editor::line_end_name(static_cast<int>(editor()->send(SB::SCI_GETEOLMODE))));
}

void DocumentCommands::setCurrentFile(const QString &path) {
    m_mainWindow->setWindowTitle(path.isEmpty() ? m_mainTitle
                                                : QString::fromUtf8(kCaptionPrefix) + path);
}

bool DocumentCommands::runDialog(platform::FileDialogKind kind) {
    m_fileDialog.kind = kind;
    m_fileDialog.initialDirectory = editor::dialog_start_folder(currentFile());
    m_fileDialog.filter = QString::fromUtf8(kFileFilter);
    // The dialog component is a member that outlives the call, so the name from its last use has
    // to be overwritten each time.
    m_fileDialog.fileName = kind == platform::FileDialogKind::Save ? currentFile() : QString();
    if (!platform::run_file_dialog(m_fileDialog))
        return false;
    editor::remember_dialog_folder(m_fileDialog.fileName);
    return true;
}

// Returns a path that does not exist yet or that the user agreed to replace, and nullopt once a
// dialog is cancelled. Choosing an existing a.pl and answering no reopens the dialog in that
// folder; a new name b.pl then ends the loop.
std::optional<QString> DocumentCommands::askSavePath() {
    if (!runDialog(platform::FileDialogKind::Save))
        return std::nullopt;
    for (;;) {
        const QString path = m_fileDialog.fileName;
        if (!QFileInfo::exists(path) ||
            platform::message_box(QString::fromUtf8(kReplaceQuestion), platform::Buttons::YesNo,
                                  platform::Icon::None,
                                  QStringLiteral("保存文件：")) == platform::Button::Yes)
            return path;
        // 否: back to the dialog, where the name just chosen can be changed.
        m_fileDialog.initialDirectory = QFileInfo(path).absolutePath();
        if (!platform::run_file_dialog(m_fileDialog))
            return std::nullopt;
        editor::remember_dialog_folder(m_fileDialog.fileName);
    }
}

void DocumentCommands::new_document() {
    // A new tab: nothing is closed, so nothing needs asking.
    m_set->setCurrent(m_set->create());
}

void DocumentCommands::open_document() {
    platform::FileDialogRequest request{platform::FileDialogKind::Open,
                                        QString::fromUtf8(kFileFilter),
                                        editor::dialog_start_folder(currentFile()),
                                        {}};
    // A cancelled dialog gives nullopt; an empty list is treated alike, because constFirst() needs
    // at least one entry.
    const std::optional<QStringList> chosen = platform::dialogs().openFileNames(request);
    if (!chosen || chosen->isEmpty())
        return;
    editor::remember_dialog_folder(chosen->constFirst());
    open_files(*chosen);
}

// A file that fails does not stop the rest, and one already open counts too: with one folder among
// three paths, the other two opening, the result is 2.
int DocumentCommands::open_files(const QStringList &paths) {
    int opened = 0;
    for (const QString &path : paths)
        opened += open_file(path) ? 1 : 0;
    return opened;
}

// Tests what the path is before opening it, because opening a pipe can block until something
// writes to it. A path that does not exist passes these tests and is refused by open(), whose
// error text is then shown.
std::optional<QByteArray> DocumentCommands::readForOpening(const QString &path) {
    auto refuse = [&path](const QString &why) {
        platform::message_box(QStringLiteral("无法打开文件“%1”：%2").arg(path, why),
                              platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("打开文件："));
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (info.isDir())
        return refuse(QStringLiteral("这是一个文件夹，不是文件"));
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral("这不是普通文件（可能是设备或管道）"));
    // The limit itself, 52428800 bytes, still opens without asking. The size shown is rounded
    // down: 80000000 bytes give 76 MB.
    if (info.isFile() && info.size() > kLargeFileBytes &&
        platform::message_box(
            QStringLiteral("文件“%1”有 %2 MB，打开它会很慢并占用大量内存。是否仍要打开？")
                .arg(path)
                .arg(info.size() / (1024 * 1024)),
            platform::Buttons::YesNo, platform::Icon::None,
            QStringLiteral("打开文件：")) != platform::Button::Yes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error. Showing such a part as the whole file would
    // let a later save cut the file short.
    if (file.error() != QFileDevice::NoError) {
        platform::message_box(QStringLiteral("读取文件“%1”失败：%2").arg(path, file.errorString()),
                              platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("打开文件："));
        return std::nullopt;
    }
    return bytes;
}

bool DocumentCommands::open_file(const QString &path) {
    if (Document *open = m_set->findByPath(path)) {
        m_set->setCurrent(open);
        emit fileOpened(open->path()); // to the top of 最近打开 all the same
        return true;
    }
    // Reading comes before any tab is made or reused, so a refusal leaves the open documents as
    // they were.
    const std::optional<QByteArray> bytes = readForOpening(path);
    if (!bytes)
        return false;
    // An untouched new text gives its tab to the first file opened.
    Document *document = m_set->current();
    if (!m_set->isUntouched(document)) {
        document = m_set->create();
        // The new document must be current before the view is touched; otherwise the bytes would
        // replace the text of the one shown before.
        m_set->setCurrent(document);
    }
    editor::EditorControl *e = editor();
    const text::Encoding encoding = text::detectEncoding(*bytes);
    e->setDocumentBytes(text::toDocument(*bytes, encoding));
    // Undoing into the previous text would let "保存" write it into this file.
    e->send(SB::SCI_EMPTYUNDOBUFFER);
    e->setEncoding(encoding);
    document->encoding = encoding;
    // The file's own line ends stay: Enter and the time stamp use the kind its first line end has.
    e->send(SB::SCI_SETEOLMODE, static_cast<unsigned long>(editor::detect_eol_mode(*bytes)));
    // The absolute path keeps its meaning if the program's working folder changes.
    document->setPath(QFileInfo(path).absoluteFilePath());
    document->disk = stamp_of(path);
    document->deletedOnDisk = false;
    setCurrentFile(document->path());
    mark_saved();
    emit formatChanged();
    // Sent last, when path, stamp and saved state are all in place for whoever listens.
    emit fileOpened(document->path());
    return true;
}

bool DocumentCommands::close_document(Document *document) {
    if (!m_set->contains(document))
        return false;
    if (m_set->isModified(document)) {
        // maybe_save asks about and saves the current document, so this one has to be shown first.
        // It stays current if the user cancels.
        m_set->setCurrent(document);
        if (!maybe_save())
            return false;
    }
    // Sent while the document still exists, since listeners get its pointer.
    emit documentSettled(document);
    // The replacement is created before the close, so the set is not empty in between.
    if (m_set->count() == 1) {
        // The window always holds a document: the last one gives way to a new text.
        m_set->setCurrent(m_set->create());
    }
    m_set->close(document);
    return true;
}

bool DocumentCommands::close_current() {
    return close_document(m_set->current());
}

void DocumentCommands::next_document() {
    const int index = m_set->indexOf(m_set->current());
    // The remainder wraps round: with 3 documents, index 2 leads to (2 + 1) % 3 = 0.
    m_set->setCurrent(m_set->at((index + 1) % m_set->count()));
}

void DocumentCommands::previous_document() {
    const int index = m_set->indexOf(m_set->current());
    // Adding the count first keeps the sum from going below zero: with 3 documents, index 0 leads
    // to (0 + 3 - 1) % 3 = 2.
    m_set->setCurrent(m_set->at((index + m_set->count() - 1) % m_set->count()));
}

bool DocumentCommands::save(Document *document) {
    if (!m_set->contains(document))
        return false;
    // save_document works on the current document only, so this switches there and back. The
    // earlier one is looked up again before returning to it, as it may be gone after a dialog.
    Document *was = m_set->current();
    m_set->setCurrent(document);
    const bool saved = save_document();
    if (m_set->contains(was))
        m_set->setCurrent(was);
    return saved;
}

// Changes the encoding the text will be written in, not the text. The characters are tested before
// anything is set, so a refusal changes neither view nor document. Converting to GBK and back to
// UTF-8 still leaves encodingChanged set until the next save or reload.
bool DocumentCommands::convert_encoding(text::Encoding target) {
    editor::EditorControl *e = editor();
    if (target == e->encoding())
        return true;
    if (target == text::Encoding::Gbk) {
        if (const std::optional<char32_t> c = text::first_character_outside_gbk(e->text())) {
            const QString shown = QString::fromUcs4(&*c, 1);
            // The code is padded to at least four hex digits: 0xF1 shows as U+00F1, 0x1F600 as
            // U+1F600.
            platform::message_box(
                QStringLiteral("字符“%1”(U+%2)无法用 GBK 编码保存，文件编码保持不变。")
                    .arg(shown, QString::number(static_cast<uint>(*c), 16)
                                    .toUpper()
                                    .rightJustified(4, QLatin1Char('0'))),
                platform::Buttons::Ok, platform::Icon::Error, QStringLiteral("编码："));
            // Sent although nothing changed: the menu's check mark has already moved to GBK, and
            // listeners can set it back to the real encoding.
            emit formatChanged();
            return false;
        }
    }
    e->setEncoding(target);
    Document *document = m_set->current();
    document->encoding = target;
    // The text is the same, the file's bytes are not: the document now differs from the file.
    document->encodingChanged = true;
    setSavedStatus(false);
    m_set->notifyChanged(document);
    emit formatChanged();
    return true;
}

bool DocumentCommands::writeDocumentTo(const QString &path) {
    const QByteArray bytes = text::fromDocument(editor()->text(), editor()->encoding());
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
    Document *document = m_set->current();
    if (document->path().isEmpty())
        return save_document_as();
    if (!writeDocumentTo(document->path()))
        return false;
    // Taken right after the write, so when the watcher reports this very save, check_on_disk finds
    // equal stamps and does nothing.
    document->disk = stamp_of(document->path());
    document->deletedOnDisk = false;
    mark_saved();
    emit fileSaved(document->path());
    emit documentSettled(document);
    return true;
}

bool DocumentCommands::save_document_as() {
    const std::optional<QString> chosen = askSavePath();
    if (!chosen)
        return false;
    const QString path = *chosen;
    // Written before the document takes the new path, so after a failure it still belongs to its
    // old file.
    if (!writeDocumentTo(path))
        return false;
    Document *document = m_set->current();
    document->setPath(QFileInfo(path).absoluteFilePath());
    document->disk = stamp_of(path);
    document->deletedOnDisk = false;
    setCurrentFile(document->path());
    mark_saved();
    emit fileSaved(document->path());
    emit documentSettled(document);
    return true;
}

void DocumentCommands::insert_time_stamp() {
    editor()->addText(editor::time_stamp_line(editor::document_line_end(*editor())));
}
// Undo and redo may cross the save point; the view's signals then bring the modified state up to
// date through onSavePoint.
void DocumentCommands::undo() {
    editor()->send(SB::SCI_UNDO);
}
void DocumentCommands::redo() {
    editor()->send(SB::SCI_REDO);
}
void DocumentCommands::copy() {
    editor()->send(SB::SCI_COPY);
}
void DocumentCommands::paste() {
    editor()->send(SB::SCI_PASTE);
}
void DocumentCommands::cut() {
    editor()->send(SB::SCI_CUT);
}
void DocumentCommands::go_to_first_line() {
    editor()->gotoLine(0);
}
void DocumentCommands::go_to_last_line() {
    // Lines count from 0, so this number is one past the last; Scintilla's go-to-line takes such a
    // number as the last line.
    editor()->gotoLine(editor()->lineCount());
}

namespace {
// SCI_MARKERGET returns a mask in which marker n is bit n, so marker 1 has the value 2.
constexpr long kBookmarkBit = 1L << 1; // marker 1
} // namespace

// Margin 2 folds, margin 0 toggles a bookmark, and clicks elsewhere do nothing. On a line with
// markers 1 and 2 the mask is 6; 6 & 2 is not zero, so marker 1 is deleted and marker 2 stays.
void DocumentCommands::on_margin_click(int, int position, int margin) {
    editor::EditorControl *e = editor();
    const long line = e->lineFromPosition(position);
    if (margin == 2) {
        e->send(SB::SCI_TOGGLEFOLD, static_cast<unsigned long>(line));
    } else if (margin == 0) {
        // The bookmark's own bit: the line may carry other marks (a run's or a check's).
        if (e->send(SB::SCI_MARKERGET, static_cast<unsigned long>(line)) & kBookmarkBit)
            e->send(SB::SCI_MARKERDELETE, static_cast<unsigned long>(line), 1);
        else
            e->send(SB::SCI_MARKERADD, static_cast<unsigned long>(line), 1);
    }
}

} // namespace documents
