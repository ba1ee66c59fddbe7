/*
 * Puts the commands into the menus and the toolbar and gives the status bar its pictures. The
 * actions come from the window's own command table and from the subsystems, so both must exist
 * before createMenus() and createToolBar() run. One QAction can sit in a menu and in the toolbar
 * at once, which keeps its text, enabled state and check mark in step. Along the way the window's
 * lists are filled: menu items, toolbar slots and the shortcuts it handles itself.
 */
#include "app/mainwindow.h"

// The menus, the toolbar's slots and the status bar's pictures: where the commands are placed.

#include "app/icons.h"
#include "app/settings.h"
#include "assist/codeassist.h"
#include "debugger/debugcontroller.h"
#include "diagnostics/diagnosticmarks.h"
#include "diagnostics/explainedoutput.h"
#include "diagnostics/syntaxcheck.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "documents/documenttabs.h"
#include "editing/applypreferences.h"
#include "editing/editingcontroller.h"
#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "editor/linenumbermargin.h"
#include "help/calltips.h"
#include "library/descriptionstore.h"
#include "library/functiontreeview.h"
#include "library/librarybrowser.h"
#include "library/recordstore.h"
#include "linemarks/linemarkers.h"
#include "mail/mailcontroller.h"
#include "navigation/navigationcontroller.h"
#include "platform/outersize.h"
#include "platform/splitterbar.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "review/reviewcontroller.h"
#include "runner/outputview.h"
#include "runner/runpanel.h"
#include "runner/scriptrunner.h"
#include "running/runcommands.h"
#include "search/findcontroller.h"
#include "text/localeencoding.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleOptionToolButton>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace app {

namespace {

// NOTE: the panel switches are checkable for the menus' check marks; in the toolbar a checked
// button would stay pressed, so their buttons are drawn as plain buttons unless held down.
class PlainToggleStyle : public QProxyStyle {
public:
    // Held-down buttons, other controls and calls without a widget take the normal path at the
    // end.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override {
        const auto *button = qobject_cast<const QToolButton *>(widget);
        if (control == CC_ToolButton && button && !button->isDown()) {
            // The option is const and belongs to the caller, so the flags are cleared in a copy.
            // Other state bits, such as enabled and hover, are kept.
            QStyleOptionToolButton plain =
                *qstyleoption_cast<const QStyleOptionToolButton *>(option);
            plain.state &= ~(State_On | State_Sunken);
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

} // namespace

// The order of the calls is the order on screen. Commands that other features add later are
// appended to menus already built here, so moving a block moves its items.
void MainWindow::createMenus() {
    const Commands &c = m_commands;
    // nullptr: a separator.
    auto addMenu = [this](const QString &title, std::initializer_list<QAction *> items) {
        QMenu *menu = menuBar()->addMenu(title);
        // The menu's own action is recorded as well as its items, so that menuAction() can find a
        // whole menu by its title, as is done further down for 编辑器 and 运行.
        m_menuActions.push_back(menu->menuAction());
        for (QAction *a : items) {
            if (!a) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(a);
            m_menuActions.push_back(a);
        }
        return menu;
    };
    const documents::DocumentCommands::Actions &d = m_documents->actions();
    QMenu *file = addMenu(QStringLiteral("文件"),
                          {d.newDocument, d.open, d.save, d.saveAs, d.close, nullptr});
    // The list above ends in a separator, so the two submenus form a group of their own, with the
    // exit command last after another separator.
    m_recentMenu = file->addMenu(QStringLiteral("最近打开"));
    m_menuActions.push_back(m_recentMenu->menuAction());
    // The entries are rebuilt each time the submenu is about to open, so a change to the recent
    // files needs no update here.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
    QMenu *encoding = file->addMenu(QStringLiteral("编码"));
    m_menuActions.push_back(encoding->menuAction());
    for (QAction *a : {d.encodingUtf8, d.encodingGbk}) {
        encoding->addAction(a);
        m_menuActions.push_back(a);
    }
    file->addSeparator();
    file->addAction(c.exit);
    m_menuActions.push_back(c.exit);
    QMenu *edit =
        addMenu(QStringLiteral("编辑器"), {c.copy, c.paste, c.cut, nullptr, c.undo, c.redo, nullptr,
                                           c.find, c.sendCode, c.timeStamp, c.disableAutoHint});
    // The editing commands are the editing feature's own.
    edit->addSeparator();
    for (QAction *a : m_editing->editMenuActions()) {
        if (a == m_editing->action(QStringLiteral("查找…")))
            continue; // "查找" above is the same command; its Ctrl+F works from the window
        edit->addAction(a);
        // This list brings its own separators as actions. They go into the menu but are not
        // recorded, just as addMenu() records none for a nullptr.
        if (!a->isSeparator())
            m_menuActions.push_back(a);
    }
    m_library->setLibraryMenu(
        addMenu(QStringLiteral("函数库"),
                {c.findFunction, c.functionHelp, c.insertSibling, c.insertChild, c.deleteItem,
                 c.saveFunctionList, nullptr, c.expand, c.collapse}));
    addMenu(QStringLiteral("窗口显示"),
            {c.functionPanel, c.bottomPanel, nullptr, d.nextDocument, d.previousDocument});
    const running::RunCommands::Actions &r = m_run->actions();
    addMenu(QStringLiteral("运行"), {r.run, r.syntaxCheck, r.stop, nullptr, r.settings, nullptr,
                                     c.nextMark, c.previousMark});
    const debugger::DebugController::Actions &g = m_debugger->actions();
    addMenu(QStringLiteral("调试"),
            {g.debug, g.continueRun, g.stepOver, g.stepInto, g.stepOut, g.runToCursor, nullptr,
             g.toggleBreakpoint, g.conditionalBreakpoint, g.enableBreakpoint, nullptr,
             g.stopOnEntry, g.pauseOnError});
    // These seven also join the actions handled before the focused control sees the key. The
    // conditional and enable breakpoint commands and the two stop options are not added.
    for (QAction *a : {g.debug, g.continueRun, g.stepOver, g.stepInto, g.stepOut, g.runToCursor,
                       g.toggleBreakpoint})
        m_shortcutActions.push_back(a);
    addMenu(QStringLiteral("关于"), {c.help, c.about});
    // Formatting and review are the review feature's own commands.
    menuAction(QStringLiteral("编辑器"))->menu()->addAction(m_reviewer->formatAction());
    // The review command goes directly in front of 停止. Qt appends an action when the one to insert
    // before is null, so a changed text would move it to the end of the menu.
    menuAction(QStringLiteral("运行"))
        ->menu()
        ->insertAction(menuAction(QStringLiteral("停止")), m_reviewer->reviewAction());
    for (QAction *a : {m_reviewer->formatAction(), m_reviewer->reviewAction()}) {
        m_menuActions.push_back(a);
        m_shortcutActions.push_back(a);
    }
    // Finding one's way in the code is the navigation feature's own.
    const navigation::NavigationController::Actions &n = m_navigator->actions();
    // Comes after the format command was added, so the separator divides that command from the
    // navigation group.
    edit->addSeparator();
    for (QAction *a : {n.goToDefinition, n.back, n.forward, n.occurrences, n.searchInFiles}) {
        edit->addAction(a);
        m_menuActions.push_back(a);
    }
}

// The position in the table is the slot number, and separators count: slot 2 is the new-document
// command, slot 22 is run and slot 25 is contact. Adding or removing an entry renumbers those
// behind it and needs kToolbarSlots changed too; with too few entries the rest would be nullptr
// and show as separators.
void MainWindow::createToolBar() {
    const Commands &c = m_commands;
    const documents::DocumentCommands::Actions &d = m_documents->actions();
    QAction *const run = m_run->actions().run;
    // nullptr: a separator.
    QAction *const order[kToolbarSlots] = {
        nullptr,     nullptr,        d.newDocument, d.open,          d.save,  d.saveAs,
        nullptr,     nullptr,        c.bottomPanel, c.functionPanel, c.undo,  c.redo,
        c.firstLine, c.lastLine,     c.timeStamp,   nullptr,         nullptr, c.sendCode,
        c.find,      c.findFunction, nullptr,       nullptr,         run,     nullptr,
        nullptr,     c.contact,
    };
    for (QAction *a : order) {
        if (a)
            m_toolBar->addAction(a);
        else
            m_toolBar->addSeparator();
        // Separators are stored as nullptr so that the index stays equal to the slot number.
        m_toolbarSlots.push_back(a);
    }
    for (QAction *toggle : {c.functionPanel, c.bottomPanel}) {
        // The button exists only once the action is in the toolbar, so this has to follow the loop
        // above.
        QWidget *button = m_toolBar->widgetForAction(toggle);
        auto *style = new PlainToggleStyle;
        // QWidget::setStyle() does not take ownership. Parenting the style to its button frees the
        // two together, and each button has a style of its own.
        style->setParent(button);
        button->setStyle(style);
    }
}

// Parts are counted from 0. Only the pictures are set here; messages go through set_status().
void MainWindow::createStatusBar() {
    m_statusBar->setPartIcon(0, icons::icon(icons::Glyph::StatusState));
    m_statusBar->setPartIcon(1, icons::icon(icons::Glyph::StatusFunction));
    m_statusBar->setPartIcon(2, icons::icon(icons::Glyph::StatusSaved));
}

} // namespace app
