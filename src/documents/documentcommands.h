#pragma once
// The commands on documents: new, open, save, save as, close, switching, the 编码 conversion, the
// time stamp, undo/redo, clipboard, first/last line and margin clicks; the caption and the saved
// state in the status bar follow the current document.

#include "platform/toolkit.h"
#include "text/encoding.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QAction;
class QFileSystemWatcher;
class QWidget;
namespace platform {
class StatusBar;
}
namespace editor {
class EditorControl;
}

namespace documents {

class Document;
class DocumentSet;

class DocumentCommands : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kCaptionPrefix = "Tarvolen 1.0    ";
    static constexpr const char *kFileFilter =
        "Perl代码文件(*.pl *.pm *.t *.cgi *.psgi)|*.pl *.pm *.t *.cgi *.psgi|所有文件(*)|*";
    static constexpr const char *kSaveQuestion = "是否保存对当前文件的修改？";
    static constexpr const char *kReplaceQuestion = "文件已存在，是否替换？";
    // Files larger than this are opened only when the user agrees.
    static constexpr qint64 kLargeFileBytes = 50LL * 1024 * 1024;

    // mainTitle is the caption shown while the current document has no file.
    DocumentCommands(DocumentSet *set, platform::StatusBar *status, QWidget *mainWindow,
                     const QString &mainTitle);

    DocumentSet *set() const { return m_set; }
    editor::EditorControl *editor() const;
    // The file that "保存" writes the current document to; empty when it has none.
    QString currentFile() const;

    // The commands this feature owns, for the menus and the toolbar.
    struct Actions {
        QAction *newDocument, *open, *save, *saveAs, *close;
        QAction *nextDocument, *previousDocument;
        QAction *encodingUtf8, *encodingGbk;
        QAction *copy, *paste, *cut, *undo, *redo, *timeStamp;
        QAction *firstLine, *lastLine; // the toolbar's
    };
    const Actions &actions() const { return m_actions; }

    // Changed since the last save or open: Scintilla's save point, or a pending encoding change.
    bool is_modified() const;
    // Makes the current text the saved state (after the start-up text is set).
    void mark_saved();
    // From now on the status "是否保存：" follows the save point (called once set-up is done).
    void track_save_point();
    // When the current document is modified, asks whether to save: true to go on (saved or
    // discarded), false to stay (the user cancelled or the save failed).
    bool maybe_save();
    // Before the program ends: one question listing every modified document (全部保存 / 不保存 /
    // 取消). False when the user cancels or a save fails (the failure names the file).
    bool maybe_save_all();

    // Opens path in a tab of its own ("打开" for a file named outside the dialog), or switches
    // to it when it is open already. A failure is reported and nothing open is touched.
    bool open_file(const QString &path);
    // Several files, as "打开" with several chosen; returns how many are open afterwards.
    int open_files(const QStringList &paths);
    // Closes a document, asking first when it is modified; false when the user kept it.
    bool close_document(Document *document);
    // Writes a document to its file (or asks for one) without changing which one is current
    // for longer than the question takes.
    bool save(Document *document);
    // Another program may have changed or deleted a document's file: a deleted file marks its tab
    // (the document stays); a changed one is read again, keeping caret and scroll, when the
    // document has no changes of its own, and otherwise only after the user agrees. A document
    // not shown is looked at once it is.
    void check_on_disk(Document *document);
    // Every open file (when the window gets the focus back).
    void check_files_on_disk();

    // The encoding "保存" writes in, switched with the 编码 menu.
    bool convert_encoding(text::Encoding target);
    // "UTF-8  LF" and the like, for the status bar.
    QString format_text() const;

public slots:
    void new_document();
    void open_document();
    bool save_document();
    bool save_document_as();
    bool close_current();
    void next_document();
    void previous_document();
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
    // The encoding or line ends of the current document changed, or another became current.
    void formatChanged();
    void fileOpened(const QString &path);
    void fileSaved(const QString &path);
    // A document is saved or closed without saving: its recovery copy is no longer needed.
    void documentSettled(documents::Document *document);

private:
    void createActions();
    // Shows the open or save dialog where the user works; the save dialog offers the document's
    // own name, never that of a file chosen for another document.
    bool runDialog(platform::FileDialogKind kind);
    // The save dialog until the user picks a new file or agrees to replace an existing one.
    std::optional<QString> askSavePath();
    // Reads a file for opening; reports why not and returns nullopt.
    std::optional<QByteArray> readForOpening(const QString &path);
    // Writes the current document in its encoding; reports a failure and returns false.
    bool writeDocumentTo(const QString &path);
    void setCurrentFile(const QString &path);
    void setSavedStatus(bool saved);
    void onCurrentChanged(Document *document);
    void onSavePoint(bool reached);
    // Reads the current document's file again; false (reported) when it cannot be read.
    bool reload();
    void watch(const QString &path);

    DocumentSet *m_set;
    platform::StatusBar *m_status;
    QWidget *m_mainWindow;
    QString m_mainTitle;
    bool m_trackingSavePoint = false;
    platform::FileDialogComponent m_fileDialog;
    Actions m_actions{};
    QFileSystemWatcher *m_watcher;
    bool m_checking = false; // a question about a changed file is open
};

} // namespace documents
