#pragma once
// New, open, save, save as, time stamp, undo/redo, clipboard, first/last line, margin clicks; the
// document's modified state, line ends and file encoding.

#include "platform/toolkit.h"
#include "text/encoding.h"

#include <QObject>
#include <QString>

class QWidget;
namespace platform {
class StatusBar;
}

namespace editor {

class EditorControl;

class DocumentCommands : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kCaptionPrefix = "Tarvolen 1.0    ";
    static constexpr const char *kFileFilter = "Perl代码文件(*.pl)|*.pl|所有文件(*.*)|*.*";
    static constexpr const char *kSaveQuestion = "是否保存对当前文件的修改？";

    // mainTitle is the caption shown while no file is current.
    DocumentCommands(EditorControl *editor, platform::StatusBar *status, QWidget *mainWindow,
                     const QString &mainTitle);

    // The file that "保存" writes to; empty when there is none.
    QString currentFile() const { return m_currentFile; }
    // The file-dialog component 通用对话框1, shared by the open and save dialogs.
    platform::FileDialogComponent &fileDialog() { return m_fileDialog; }

    // Changed since the last save or open: Scintilla's save point, or a pending encoding change.
    bool is_modified() const;
    // Makes the current text the saved state (after the start-up text is set).
    void mark_saved();
    // From now on the status "是否保存：" follows the save point (called once set-up is done).
    void track_save_point();
    // When modified, asks whether to save: true to go on (saved or discarded), false to stay (the
    // user cancelled or the save failed).
    bool maybe_save();

    // Reads path into the editor as "打开" does; a failure is reported and the document kept.
    bool open_file(const QString &path);
    // The encoding "保存" writes in, switched with the 编码 menu.
    bool convert_encoding(text::Encoding target);
    // "UTF-8  LF" and the like, for the status bar.
    QString format_text() const;

public slots:
    void new_document();
    void open_document();
    bool save_document();
    bool save_document_as();
    void insert_time_stamp();
    void undo();
    void redo();
    void copy();
    void paste();
    void cut();
    void go_to_first_line();
    void go_to_last_line();
    void on_margin_click(int modifiers, int position, int margin);

signals:
    // The encoding or line ends of the document changed.
    void formatChanged();
    void fileOpened(const QString &path);
    void fileSaved(const QString &path);

private:
    bool runDialog(platform::FileDialogKind kind);
    // Writes the document in its encoding; reports a failure and returns false.
    bool writeDocumentTo(const QString &path);
    void setCurrentFile(const QString &path);
    void setSavedStatus(bool saved);

    EditorControl *m_editor;
    platform::StatusBar *m_status;
    QWidget *m_mainWindow;
    QString m_mainTitle;
    QString m_currentFile;
    bool m_encodingChanged = false;
    bool m_trackingSavePoint = false;
    platform::FileDialogComponent m_fileDialog;
};

} // namespace editor
