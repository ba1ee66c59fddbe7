#pragma once
// The editing commands of the "编辑器" menu: find (Ctrl+F, F3, Shift+F3), replace, go to line,
// comment toggle and the line commands. It owns their actions and handlers; the main window only
// places editMenuActions() in its menu.

#include "editing/highlighter.h"
#include "editing/linecommands.h"
#include "editing/preferences.h"
#include "editing/replacecommands.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QKeySequence;
class QWidget;
namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}
namespace search {
class FindController;
}
namespace assist {
class CodeAssist;
}

namespace editing {

class PreferencesDialog;
class ReplaceWindow;

class EditingController : public QObject {
    Q_OBJECT
public:
    // finder: the main window's find controller, shared so that the toolbar's "查找" and Ctrl+F
    // open the same Find window.
    EditingController(editor::EditorControl *editor, platform::StatusBar *status,
                      QWidget *mainWindow, search::FindController *finder);

    // The commands in menu order; separators are actions with isSeparator().
    QList<QAction *> editMenuActions() const { return m_actions; }
    // "查找" of the 编辑器 menu and the toolbar: the Find window as the menu has always opened it.
    QAction *findAction() const { return m_findAction; }
    // The command with this text, nullptr when none.
    QAction *action(const QString &text) const;

    // The open "替换" window, nullptr when it is closed.
    ReplaceWindow *replaceWindow() const { return m_replaceWindow; }
    LineCommands &lines() { return m_lines; }
    Highlighter *highlighter() const { return m_highlighter; }

    // Preferences reach these too once they are set (optional; nullptr for none).
    void setCodeAssist(assist::CodeAssist *assist) { m_assist = assist; }
    void setOutputView(editor::EditorControl *output) { m_output = output; }
    // Puts preferences into effect on the code editor, the output view and the assistance, and
    // tells the owner of further documents.
    void apply_preferences(const Preferences &p);
    // The preferences in effect (those last applied, or the stored ones before that).
    const Preferences &preferences();
    // The open "首选项" dialog, nullptr when none.
    PreferencesDialog *preferencesDialog() const;
    void open_preferences();

    // True while a search of the "替换" window or its F3 runs in the background.
    bool searching() const { return m_replace.busy(); }

    void open_find();
    void find_again(bool down);
    void open_replace_window();
    void go_to_line();

signals:
    // After "确定" in "首选项": every other open document should get apply_preferences too.
    void preferencesChanged(const editing::Preferences &p);

private:
    QAction *addCommand(const QString &text, const QKeySequence &shortcut,
                        std::function<void(EditingController *)> run);
    void addSeparator();
    // The selection when it lies on one line, else the word at the caret.
    QString searchTextAtCaret() const;
    void showOutcome(const Outcome &outcome);
    ReplaceCommands::OutcomeHandler showOutcomeHandler();
    // Remembers the replace window's search for F3 and marks its matches.
    void rememberSearch(const ReplaceRequest &request);

    editor::EditorControl *m_editor;
    platform::StatusBar *m_status;
    QWidget *m_mainWindow;
    search::FindController *m_finder;
    LineCommands m_lines;
    ReplaceCommands m_replace;
    QList<QAction *> m_actions;
    QAction *m_findAction;
    Highlighter *m_highlighter;
    assist::CodeAssist *m_assist = nullptr;
    editor::EditorControl *m_output = nullptr;
    QPointer<PreferencesDialog> m_preferencesDialog;
    QPointer<ReplaceWindow> m_replaceWindow;
    // The search F3 repeats: the replace window's last request, or (when empty) the Find window's.
    std::optional<ReplaceRequest> m_lastReplaceSearch;
    // Read from the settings once, not for every document opened.
    std::optional<Preferences> m_preferences;
};

} // namespace editing
