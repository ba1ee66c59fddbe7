#pragma once
// The main window: controls, layout, splitters, panel switches, menus and toolbar. It wires the
// commands to the subsystems that carry them out.

#include "app/icons.h"
#include "app/recentfiles.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QToolBar;

namespace platform {
class SplitterBar;
class StatusBar;
class TabControl;
} // namespace platform
namespace editor {
class EditorControl;
}
namespace documents {
class Document;
class DocumentCommands;
class DocumentSet;
class DocumentTabs;
} // namespace documents
namespace library {
class FunctionTreeView;
class LibraryBrowser;
} // namespace library
namespace assist {
class CodeAssist;
}
namespace diagnostics {
class DiagnosticMarks;
class SyntaxCheck;
} // namespace diagnostics
namespace help {
class CallTips;
class HelpIndex;
class HelpWindow;
} // namespace help
namespace search {
class FindController;
}
namespace editing {
class EditingController;
}
namespace runner {
class OutputView;
class RunPanel;
class ScriptRunner;
} // namespace runner
namespace running {
class RunCommands;
}
namespace linemarks {
class MarkStepper;
}
namespace mail {
class MailController;
}
namespace review {
class ReviewController;
}
namespace recovery {
class RecoveryController;
}
namespace debugger {
class DebugController;
}
namespace navigation {
class NavigationController;
}

namespace app {

inline const QString kMainTitle =
    QStringLiteral("AmbrelTarvolen v1.4 (自动补全代码,包含常用函数以及说明)");

// Where the main window goes on a screen of this size: centred horizontally, 20 pixels above the
// vertical centre (the height subtracted is 600, not the window's 640).
QPoint main_window_position(int screenWidth, int screenHeight);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Controls, by role (objectName is the Chinese name).
    QToolBar *toolBar() const { return m_toolBar; }
    platform::SplitterBar *topSeparator() const { return m_topSeparator; }
    library::FunctionTreeView *functionTree() const { return m_functionTree; }
    platform::SplitterBar *verticalSplitter() const { return m_verticalSplitter; }
    editor::EditorControl *codeEditor() const { return m_codeEditor; }
    platform::SplitterBar *lowerSplitter() const { return m_lowerSplitter; }
    platform::TabControl *tabControl() const { return m_tabControl; }
    QPlainTextEdit *descriptionBox() const { return m_descriptionBox; }
    runner::OutputView *outputBox() const { return m_outputBox; }
    runner::RunPanel *runPanel() const { return m_runPanel; }
    platform::StatusBar *statusBar3() const { return m_statusBar; }
    // The document's encoding and line ends, at the right end of the status bar.
    QLabel *formatLabel() const { return m_formatLabel; }
    QMenu *recentMenu() const { return m_recentMenu; }

    documents::DocumentCommands *documents() const { return m_documents; }
    documents::DocumentSet *documentSet() const { return m_documentSet; }
    documents::DocumentTabs *documentTabs() const { return m_documentTabs; }
    library::LibraryBrowser *library() const { return m_library; }
    assist::CodeAssist *codeAssist() const { return m_assist; }
    help::CallTips *callTips() const { return m_callTips; }
    diagnostics::SyntaxCheck *syntaxCheck() const;
    diagnostics::DiagnosticMarks *diagnosticMarks() const;
    search::FindController *finder() const { return m_finder; }
    editing::EditingController *editing() const { return m_editing; }
    runner::ScriptRunner *runner() const;
    running::RunCommands *runCommands() const { return m_run; }
    review::ReviewController *reviewer() const { return m_reviewer; }
    debugger::DebugController *debugController() const { return m_debugger; }
    navigation::NavigationController *navigator() const { return m_navigator; }

    // The menu item with this text (menus included), or nullptr.
    QAction *menuAction(const QString &text) const;
    // Toolbar slot n: its action, nullptr for a separator.
    QAction *toolbarSlot(int slot) const;
    static constexpr int kToolbarSlots = 26;

    void set_status(int part, const QString &text);
    void layout_main_window();
    void on_vertical_splitter_dragged(int start, int destination);
    void on_lower_splitter_dragged(int start, int destination);
    void toggle_function_panel();
    void toggle_bottom_panel();
    // Shows the bottom panel and raises it until its pages are at least this high, as far as the
    // editor keeps its least height (the page 调试 asks when a script first stops).
    void grow_bottom_panel(int height);
    void on_toolbar_clicked(int slot);

    void show_help();
    void show_about();
    void show_contact();
    void exit_program();
    // "打开" for a file named outside the open dialog (command line, drop, 最近打开).
    bool open_file(const QString &path);
    // Several at once (command line, drop); how many are open afterwards.
    int open_files(const QStringList &paths);
    void open_recent_file(const QString &path);

    // The open files, carets, window place and splitters, for the next start.
    void save_session();
    // Brings them back (before the window is shown); returns how many files opened.
    int restore_session();
    // Copies of unsaved text kept against a crash, in root (the program's data folder when
    // empty); made on first use, so a window that never asks for them costs nothing.
    recovery::RecoveryController *recovery(const QString &root = {});

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Height of the pages of the bottom tab control.
    int pageHeight() const;
    // Every page of the bottom tab control below its tab row, as wide and high as it leaves.
    void placePages();
    void createControls();
    void nameControlsAsSeen();
    void createSubsystems();
    // One action per command: created once, then put into its menu and its toolbar slot.
    QAction *command(const QString &text, const std::function<void()> &run,
                     const QKeySequence &shortcut = {});
    // Gives a command its toolbar picture and tip (the menu keeps the text).
    QAction *toolCommand(QAction *action, icons::Glyph glyph, const QString &tip);
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void dockBars();
    void on_window_created();
    // Points the help at the caret to the library as it is now.
    void refresh_help_index();
    // F1: the library entry of the name at the caret.
    void show_help_for(const QByteArray &name);
    void rebuildRecentMenu();
    void applySessionSplitters();
    void updateFormatStatus();
    // Drops of local files open the first one; false for any other drop.
    bool acceptsDrop(const QMimeData *mime) const;
    bool dropFiles(const QMimeData *mime);

    QWidget *m_client = nullptr;
    QToolBar *m_toolBar = nullptr;
    platform::SplitterBar *m_topSeparator = nullptr;
    library::FunctionTreeView *m_functionTree = nullptr;
    platform::SplitterBar *m_verticalSplitter = nullptr;
    editor::EditorControl *m_codeEditor = nullptr;
    platform::SplitterBar *m_lowerSplitter = nullptr;
    platform::TabControl *m_tabControl = nullptr;
    QPlainTextEdit *m_descriptionBox = nullptr;
    runner::RunPanel *m_runPanel = nullptr;
    runner::OutputView *m_outputBox = nullptr;
    platform::StatusBar *m_statusBar = nullptr;
    QLabel *m_formatLabel = nullptr;
    QMenu *m_recentMenu = nullptr;
    RecentFiles m_recentFiles;
    bool m_closeConfirmed = false; // "退出" has asked already

    documents::DocumentSet *m_documentSet = nullptr;
    documents::DocumentCommands *m_documents = nullptr;
    documents::DocumentTabs *m_documentTabs = nullptr;
    library::LibraryBrowser *m_library = nullptr;
    assist::CodeAssist *m_assist = nullptr;
    std::unique_ptr<help::HelpIndex> m_helpIndex;
    help::CallTips *m_callTips = nullptr;
    help::HelpWindow *m_helpWindow = nullptr; // "帮助", made on first use
    search::FindController *m_finder = nullptr;
    editing::EditingController *m_editing = nullptr;
    running::RunCommands *m_run = nullptr; // 执行, 停止, 语法检查, 运行设置…
    mail::MailController *m_mailer = nullptr;
    review::ReviewController *m_reviewer = nullptr;
    debugger::DebugController *m_debugger = nullptr;
    recovery::RecoveryController *m_recovery = nullptr;
    navigation::NavigationController *m_navigator = nullptr; // outline, definitions, 查找结果
    // Splitter positions of the last run, kept by the layout until a splitter is dragged.
    std::optional<int> m_sessionTreeWidth, m_sessionLowerTop;
    bool m_applyingSession = false;

    struct Commands {
        QAction *exit;
        QAction *copy, *paste, *cut, *undo, *redo, *find, *sendCode, *timeStamp, *disableAutoHint;
        QAction *firstLine, *lastLine; // toolbar only
        QAction *findFunction, *functionHelp, *insertSibling, *insertChild, *deleteItem,
            *saveFunctionList;
        QAction *expand, *collapse;
        QAction *functionPanel, *bottomPanel;
        QAction *nextMark, *previousMark;
        QAction *help, *about, *contact; // contact: toolbar only
    };
    Commands m_commands{};
    // F4 / Shift+F4 through the lines that tools marked in the code editor.
    std::unique_ptr<linemarks::MarkStepper> m_markStepper;
    std::vector<QAction *> m_menuActions;
    std::vector<QAction *> m_toolbarSlots;
    std::vector<QAction *> m_shortcutActions; // handled before the focused control sees the key
};

} // namespace app
