#pragma once
// New, open, save, save as, time stamp, undo/redo, clipboard, first/last line, margin clicks.

#include "platform/toolkit.h"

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

    // mainTitle is the caption shown while no file is current.
    DocumentCommands(EditorControl *editor, platform::StatusBar *status, QWidget *mainWindow,
                     const QString &mainTitle);

    // The file that "保存" writes to; empty when there is none.
    QString currentFile() const { return m_currentFile; }
    // The file-dialog component 通用对话框1, shared by the open and save dialogs.
    platform::FileDialogComponent &fileDialog() { return m_fileDialog; }

public slots:
    void new_document();
    void open_document();
    void save_document();
    void save_document_as();
    void insert_time_stamp();
    void undo();
    void redo();
    void copy();
    void paste();
    void cut();
    void go_to_first_line();
    void go_to_last_line();
    void on_margin_click(int modifiers, int position, int margin);

private:
    bool runDialog(platform::FileDialogKind kind);
    // Writes the document in its encoding; reports a failure and returns false.
    bool writeDocumentTo(const QString &path);
    void setCurrentFile(const QString &path);

    EditorControl *m_editor;
    platform::StatusBar *m_status;
    QWidget *m_mainWindow;
    QString m_mainTitle;
    QString m_currentFile;
    platform::FileDialogComponent m_fileDialog;
};

} // namespace editor
