/*
 * Builds the main window and joins its parts: it creates the controls, hands them to the
 * controllers for documents, library, running, review, debugging and searching, and collects their
 * actions for the toolbar and the shortcut list. The controllers do the work, while the window
 * passes signals between them and supplies callbacks where one needs another. Construction order
 * matters, because later steps use pointers made by earlier ones. After that events drive it: an
 * application-wide filter handles client resizes, dropped files, activation and shortcut keys, and
 * closing first asks about unsaved documents.
 */
#include "app/mainwindow.h"

#include "app/icons.h"
#include "app/settings.h"
#include "assist/codeassist.h"
#include "debugger/debugcontroller.h"
#include "debugger/debugpage.h"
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
#include "help/helpwindow.h"
#include "library/descriptionstore.h"
#include "library/functiontreeview.h"
#include "library/librarybrowser.h"
#include "library/recordstore.h"
#include "linemarks/linemarkers.h"
#include "mail/mailcontroller.h"
#include "navigation/navigationcontroller.h"
#include "navigation/resultsview.h"
#include "platform/outersize.h"
#include "platform/splitterbar.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "recovery/recoverycontroller.h"
#include "review/reviewcontroller.h"
#include "review/reviewmarks.h"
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
#include <QSettings>
#include <QStyleOptionToolButton>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace app {

using platform::move_control;
using platform::Property;

namespace {
constexpr int kToolBarHeight = 28;
constexpr int kStatusBarHeight = 20;
// Page numbers follow the order of the addPage calls: createControls adds pages 0 and 1, then
// createSubsystems adds the debugger's page as 2 and the results as 3. Adding a page in between
// means changing the numbers after it.
constexpr int kDescriptionPage = 0;      // "函数说明"
constexpr int kOutputPage = 1;           // "调试输出"
constexpr qsizetype kMeaningOffers = 20; // names a typed Chinese word adds to the popup
constexpr int kResultsPage = 3;          // "查找结果", after the debugger's "调试"

// The cast drops the fraction towards zero, so 263.5 becomes 263 and -20.5 becomes -20, not -21.
int trunc(double v) {
    return static_cast<int>(v);
}

// The parent owns the returned box. Both scroll bars are always shown, so the text area keeps its
// size as text grows, and the font is set in pixels rather than points.
QPlainTextEdit *makeBox(const QString &name, QWidget *parent, const QColor &fg, const QColor &bg,
                        const QString &family) {
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, fg);
    pal.setColor(QPalette::Base, bg);
    box->setPalette(pal);
    QFont font(family);
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    box->setFont(font);
    return box;
}
} // namespace

// Halves the space left over on each axis: a 1920 by 1080 screen gives (540, 240). A screen
// narrower than 840 gives a negative x, for example -20 at a width of 800.
QPoint main_window_position(int screenWidth, int screenHeight) {
    return QPoint(trunc((screenWidth - 840) / 2.0), trunc((screenHeight - 600) / 2.0));
}

// The order is fixed by what each step uses: the subsystems receive the controls, and the actions
// are taken from the subsystems. on_window_created comes last because it loads the library and
// sets up the editor through objects made in the earlier steps.
MainWindow::MainWindow() {
    setWindowTitle(kMainTitle);
    setObjectName(QStringLiteral("窗口_启动窗口"));
    createControls();
    createSubsystems();
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    // Installed on the application, the filter sees events meant for the child widgets before they
    // do, which eventFilter needs in order to catch file drops and shortcut keys ahead of the code
    // editor.
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    on_window_created();
}

// Taken out before the members are destroyed, so that events sent during the teardown no longer
// reach eventFilter through the application.
MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

// Creates the visible controls as children of the client area or of another control in it, so Qt
// deletes them with the window. No sizes are set here; dockBars and layout_main_window are called
// for that later.
void MainWindow::createControls() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(m_client);
    // Lets eventFilter notice when the client area changes size and put the bars back at its
    // edges.
    m_client->installEventFilter(this);

    m_toolBar = new QToolBar(m_client);
    m_toolBar->setObjectName(QStringLiteral("工具条1"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);

    m_topSeparator = new platform::SplitterBar(Qt::Horizontal, m_client);
    m_topSeparator->setObjectName(QStringLiteral("分隔条上下1"));
    m_topSeparator->setCursor(Qt::ArrowCursor); // no drag handler is attached

    m_functionTree = new library::FunctionTreeView(m_client);
    m_functionTree->setObjectName(QStringLiteral("树型框1"));

    m_verticalSplitter = new platform::SplitterBar(Qt::Vertical, m_client);
    m_verticalSplitter->setObjectName(QStringLiteral("分隔条左右"));
    connect(m_verticalSplitter, &platform::SplitterBar::dragged, this,
            &MainWindow::on_vertical_splitter_dragged);

    m_codeEditor = new editor::EditorControl(m_client);
    m_codeEditor->setObjectName(QStringLiteral("编辑框_代码"));
    editor::apply_creation_settings(*m_codeEditor);

    m_lowerSplitter = new platform::SplitterBar(Qt::Horizontal, m_client);
    m_lowerSplitter->setObjectName(QStringLiteral("分隔条上下2"));
    connect(m_lowerSplitter, &platform::SplitterBar::dragged, this,
            &MainWindow::on_lower_splitter_dragged);

    m_tabControl = new platform::TabControl(m_client);
    m_tabControl->setObjectName(QStringLiteral("选择夹1"));
    m_descriptionBox = makeBox(QStringLiteral("编辑框_注释"), m_tabControl, QColor(0, 0, 0),
                               QColor(255, 255, 255), QStringLiteral("幼圆"));
    m_runPanel = new runner::RunPanel(m_tabControl);
    // The output view belongs to the run panel; the window keeps a pointer to it to hand to the
    // editing and review controllers and to recognise its Ctrl+C.
    m_outputBox = m_runPanel->outputView();
    m_tabControl->addPage(QStringLiteral("函数说明"), m_descriptionBox);
    m_tabControl->addPage(QStringLiteral("调试输出"), m_runPanel);
    m_tabControl->setCurrentPage(kDescriptionPage);

    m_statusBar = new platform::StatusBar(m_client);
    m_formatLabel = new QLabel(m_statusBar);
    m_formatLabel->setObjectName(QStringLiteral("编码状态"));
    m_formatLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Must stay at the end, because the table there reads the control pointers and also asks the
    // code editor for its view.
    nameControlsAsSeen();
}

void MainWindow::nameControlsAsSeen() {
    // Screen readers read what a person sees. Buttons, menu items and the window (its title)
    // are read by their text already; these have no text of their own to be read by. The
    // object names stay as they are: tests and tools find the controls by them.
    const std::pair<QWidget *, const char *> names[] = {
        {m_toolBar, "工具栏"},
        {m_topSeparator, "工具栏分隔线"},
        {m_functionTree, "函数列表"},
        {m_verticalSplitter, "函数列表与代码之间的分隔条"},
        {m_codeEditor, "代码编辑框"},
        {m_codeEditor->view(), "代码编辑框"},
        {m_lowerSplitter, "代码与下方页面之间的分隔条"},
        {m_tabControl, "下方页面"},
        // Not "函数说明", the name of its page's tab, so the tab and the box sound different.
        {m_descriptionBox, "函数说明内容"},
        {m_statusBar, "状态栏"},
    };
    // The table holds plain char literals, so each name is decoded from UTF-8 here.
    for (const auto &[widget, name] : names)
        widget->setAccessibleName(QString::fromUtf8(name));
}

// Creates the controllers in order of need. Constructor arguments such as m_documents, m_finder
// and m_run must already be set, whereas the lambdas capture the window and read its members when
// they are called, so they may mention controllers created further down.
void MainWindow::createSubsystems() {
    // Every document after the first is readied as the first was by the editor's set-up.
    m_documentSet = new documents::DocumentSet(
        m_codeEditor,
        [this](editor::EditorControl &e) {
            // This callback uses m_library and m_editing, which are still unset when the
            // DocumentSet is made, so it must not run before both exist. The preferences are
            // applied last, over what prepare_document has set.
            editor::prepare_document(e, m_library->leaf_names());
            // The mode decides which line end the editor inserts for new lines; it does not
            // convert line ends already in the text.
            e.send(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_LF);
            e.setEncoding(text::locale_encoding());
            editing::apply_preferences(e, m_editing->preferences());
        },
        this);
    m_documents = new documents::DocumentCommands(m_documentSet, m_statusBar, this, kMainTitle);
    m_documentTabs = new documents::DocumentTabs(m_documentSet, m_codeEditor);
    m_codeEditor->setTopBar(m_documentTabs);
    connect(m_documentTabs, &documents::DocumentTabs::closeRequested, m_documents,
            &documents::DocumentCommands::close_document);
    // The debugger connects to the same signal further down. Qt calls slots in the order they were
    // connected, so the document commands handle a margin click before the debugger does.
    connect(m_codeEditor, &editor::EditorControl::marginClicked, m_documents,
            &documents::DocumentCommands::on_margin_click);
    m_library = new library::LibraryBrowser(m_functionTree, m_descriptionBox, m_codeEditor,
                                            m_statusBar, this);
    m_assist = new assist::CodeAssist(m_codeEditor, m_statusBar, this);
    // The completion reaches the library through this lookup alone, with at most kMeaningOffers
    // asked for each time.
    m_assist->set_meaning_lookup([this](const QString &typed) {
        return m_library->description_search().search(typed, kMeaningOffers);
    });
    // After the completion, so that its handlers see each key first.
    m_helpIndex = std::make_unique<help::HelpIndex>();
    // The window owns the help index and passes a raw pointer, so putting a new HelpIndex in
    // m_helpIndex would not reach the call tips. The lambda asks for the hint switch at each call,
    // so a change of the switch needs no signal.
    m_callTips = new help::CallTips(
        m_codeEditor, m_helpIndex.get(), [this] { return !m_assist->autoHintDisabled(); }, this);
    m_finder = new search::FindController(m_codeEditor, m_statusBar, this);
    m_editing = new editing::EditingController(m_codeEditor, m_statusBar, this, m_finder);
    m_editing->setCodeAssist(m_assist);
    m_editing->setOutputView(m_outputBox);
    // Tab width and tabs or spaces belong to each document: every open one takes new preferences.
    connect(m_editing, &editing::EditingController::preferencesChanged, this,
            [this](const editing::Preferences &p) {
                // The current document is skipped, and the others are handled one at a time
                // through withDocument, because apply_preferences works on the editor control and
                // not on a document.
                for (documents::Document *document : m_documentSet->documents())
                    if (document != m_documentSet->current())
                        m_documentSet->withDocument(
                            document, [&] { editing::apply_preferences(*m_codeEditor, p); });
            });
    m_run = new running::RunCommands(m_documents, m_runPanel, m_tabControl, m_statusBar, this);
    m_mailer = new mail::MailController(m_codeEditor, m_statusBar, this);
    connect(m_documents, &documents::DocumentCommands::formatChanged, this,
            &MainWindow::updateFormatStatus);
    // The recent list is fed by this signal, so the methods that open files need not add the path
    // themselves.
    connect(m_documents, &documents::DocumentCommands::fileOpened, this,
            [this](const QString &path) { m_recentFiles.add(path); });
    // One stepper serves the run's error markers, the syntax check's marks and the review's marks.
    // A new kind of mark has to be added here as well, or F4 and Shift+F4 will pass over it.
    m_markStepper = std::make_unique<linemarks::MarkStepper>(m_codeEditor);
    m_markStepper->add(*m_run->runner()->errorMarkers());
    m_markStepper->add_mask(diagnostics::DiagnosticMarks::kMarkerMask);
    // perltidy and perlcritic: their findings have a picture of their own, stepped by F4 too.
    m_reviewer = new review::ReviewController(
        m_documentSet, m_outputBox, m_statusBar,
        [this] { m_tabControl->setCurrentPage(kOutputPage); }, this);
    m_markStepper->add_mask(review::ReviewMarks::kMarkerMask);
    // Lets the review marks fetch the syntax check's tip for the same line without either of the
    // two knowing the other.
    m_reviewer->marks()->otherTip = [this](long line) {
        return m_run->diagnosticMarks()->tip_for_line(line);
    };
    m_debugger = new debugger::DebugController(m_documents, m_run, m_tabControl, m_statusBar, this);
    // Has to be added after the output page and before the results page, otherwise kResultsPage
    // would open the wrong one.
    m_tabControl->addPage(QStringLiteral("调试"), m_debugger->page());
    connect(m_codeEditor, &editor::EditorControl::marginClicked, m_debugger,
            &debugger::DebugController::on_margin_click);
    connect(m_debugger, &debugger::DebugController::roomWanted, this,
            &MainWindow::grow_bottom_panel);
    m_navigator = new navigation::NavigationController(
        m_documents, m_run, m_statusBar, [this] { m_tabControl->setCurrentPage(kResultsPage); },
        this);
    m_tabControl->addPage(QStringLiteral("查找结果"), m_navigator->results());
    m_navigator->attachLeftPanel(m_functionTree);
}

// This and the two getters below go through m_run, so they can be used once createSubsystems has
// created it.
runner::ScriptRunner *MainWindow::runner() const {
    return m_run->runner();
}
diagnostics::SyntaxCheck *MainWindow::syntaxCheck() const {
    return m_run->syntaxCheck();
}
diagnostics::DiagnosticMarks *MainWindow::diagnosticMarks() const {
    return m_run->diagnosticMarks();
}

// Creates an action owned by the window. One with a shortcut also joins m_shortcutActions, the
// list eventFilter compares keys with and show_help passes on; one without a shortcut stays out of
// it. The window is the connection's context, so the callback ends with it.
QAction *MainWindow::command(const QString &text, const std::function<void()> &run,
                             const QKeySequence &shortcut) {
    auto *a = new QAction(text, this);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        m_shortcutActions.push_back(a);
    }
    connect(a, &QAction::triggered, this, run);
    return a;
}

// Changes the given action and returns the same pointer, so a call can wrap a controller's action
// or a fresh one from command() inside an assignment.
QAction *MainWindow::toolCommand(QAction *a, icons::Glyph glyph, const QString &tip) {
    a->setIcon(icons::icon(glyph));
    a->setIconVisibleInMenu(false); // the menus show text only
    a->setToolTip(tip);
    return a;
}

// Fills m_commands and the shortcut list. Most actions belong to a controller and merely get a
// picture here; the window's own, such as exit, the panel switches, mark stepping and help, are
// made with command().
void MainWindow::createActions() {
    using icons::Glyph;
    auto *doc = m_documents;
    Commands &c = m_commands;

    // The document commands are the documents' own; here they get their toolbar pictures.
    const documents::DocumentCommands::Actions &d = doc->actions();
    toolCommand(d.newDocument, Glyph::NewFile, QStringLiteral("新建文件"));
    toolCommand(d.open, Glyph::OpenFile, QStringLiteral("打开文件"));
    toolCommand(d.save, Glyph::SaveFile, QStringLiteral("保存文件"));
    toolCommand(d.saveAs, Glyph::SaveAs, QStringLiteral("另存文件"));
    // Actions made by a controller never pass through command(), so they are put on the shortcut
    // list by hand, here and in the similar loops below.
    for (QAction *a : {d.save, d.close, d.nextDocument, d.previousDocument})
        m_shortcutActions.push_back(a);
    c.exit = command(QStringLiteral("退出"), [this] { exit_program(); });

    c.copy = d.copy;
    c.paste = d.paste;
    c.cut = d.cut;
    c.undo = toolCommand(d.undo, Glyph::Undo, QStringLiteral("撤销"));
    c.redo = toolCommand(d.redo, Glyph::Redo, QStringLiteral("重复"));
    c.timeStamp = toolCommand(d.timeStamp, Glyph::TimeStamp, QStringLiteral("插入当前时间"));
    c.firstLine = toolCommand(d.firstLine, Glyph::FirstLine, QStringLiteral("回到页面首行"));
    c.lastLine = toolCommand(d.lastLine, Glyph::LastLine, QStringLiteral("回到页面末行"));
    c.find =
        toolCommand(m_editing->findAction(), Glyph::FindText, QStringLiteral("查找编辑器内容"));
    c.sendCode = toolCommand(m_mailer->sendAction(), Glyph::SendMail, QStringLiteral("发送邮件"));
    c.disableAutoHint = m_assist->disableAutoHintAction();

    const library::LibraryBrowser::Actions &l = m_library->actions();
    c.findFunction = toolCommand(l.findFunction, Glyph::FindFunction, QStringLiteral("查找函数库"));
    c.functionHelp = m_callTips->helpAction();
    c.insertSibling = l.insertSibling;
    c.insertChild = l.insertChild;
    c.deleteItem = l.deleteItem;
    c.saveFunctionList = l.saveFunctionList;
    c.expand = l.expand;
    c.collapse = l.collapse;
    for (QAction *a : {c.copy, c.paste, c.cut, c.undo, c.timeStamp, c.functionHelp})
        m_shortcutActions.push_back(a);
    // Help follows what the library now holds, and F1 shows its entry.
    connect(m_library, &library::LibraryBrowser::functionListSaved, this,
            &MainWindow::refresh_help_index);
    connect(m_callTips, &help::CallTips::helpRequested, this, &MainWindow::show_help_for);

    // The checked mark is the panel state and only the switches change it, so the toggle Qt
    // makes before "triggered" is taken back first.
    c.functionPanel = toolCommand(command(QStringLiteral("函数库窗口"),
                                          [this] {
                                              // A click on a checked switch unchecks it, this
                                              // toggle checks it again, and toggle_function_panel
                                              // then starts from the true state. toggle() emits
                                              // toggled but not triggered, so the lambda does not
                                              // call itself. The member is read at click time,
                                              // since it is not yet assigned while the action is
                                              // being made.
                                              m_commands.functionPanel->toggle();
                                              toggle_function_panel();
                                          }),
                                  Glyph::FunctionPanel, QStringLiteral("函数窗口"));
    c.bottomPanel = toolCommand(command(QStringLiteral("注释及输出窗口"),
                                        [this] {
                                            m_commands.bottomPanel->toggle();
                                            toggle_bottom_panel();
                                        }),
                                Glyph::OutputPanel, QStringLiteral("输出窗口"));
    // Both switches start checked, which states that both panels are showing. setChecked does not
    // emit triggered, so no panel is switched here.
    for (QAction *a : {c.functionPanel, c.bottomPanel}) {
        a->setCheckable(true);
        a->setChecked(true);
    }

    // Running and checking are the run commands' own.
    const running::RunCommands::Actions &r = m_run->actions();
    toolCommand(r.run, Glyph::Run, QStringLiteral("运行"));
    for (QAction *a : {r.run, r.stop, r.syntaxCheck})
        m_shortcutActions.push_back(a);
    // 停止 ends a formatting, a review and a search in files too, and stays enabled while any of
    // them or a run goes on.
    connect(r.stop, &QAction::triggered, m_reviewer, &review::ReviewController::stop);
    connect(r.stop, &QAction::triggered, m_navigator,
            &navigation::NavigationController::stop_search);
    // Works the state out afresh from all three activities instead of trusting the signal that
    // came in: when a review ends while a script is still running, isRunning() is true and the
    // action stays enabled.
    const auto enableStop = [this] {
        m_run->actions().stop->setEnabled(m_run->runner()->isRunning() || m_reviewer->is_busy() ||
                                          m_navigator->isSearching());
    };
    // With the stop action as context, these connections end when the action is deleted.
    connect(m_reviewer, &review::ReviewController::busyChanged, r.stop, enableStop);
    connect(m_navigator, &navigation::NavigationController::searchingChanged, r.stop, enableStop);
    const navigation::NavigationController::Actions &n = m_navigator->actions();
    for (QAction *a : {n.goToDefinition, n.back, n.forward, n.occurrences, n.searchInFiles})
        m_shortcutActions.push_back(a);
    c.nextMark = command(
        QStringLiteral("下一个标记行"), [this] { m_markStepper->step_to_next(); },
        QKeySequence(Qt::Key_F4));
    c.previousMark = command(
        QStringLiteral("上一个标记行"), [this] { m_markStepper->step_to_previous(); },
        QKeySequence(Qt::SHIFT | Qt::Key_F4));

    c.help = command(QStringLiteral("帮助"), [this] { show_help(); });
    c.about = command(QStringLiteral("关于Tarvolen"), [this] { show_about(); });
    c.contact = toolCommand(command(QStringLiteral("联系我们"), [this] { show_contact(); }),
                            Glyph::Contact, QStringLiteral("联系我们"));
}

// Places the bars by hand, since no layout manages the client area. For a client area 840 wide and
// 600 high, the status bar starts at y 580 and the format label at x 710, ending 6 pixels before
// the right edge.
void MainWindow::dockBars() {
    m_toolBar->setGeometry(0, 0, m_client->width(), kToolBarHeight);
    m_statusBar->setGeometry(0, m_client->height() - kStatusBarHeight, m_client->width(),
                             kStatusBarHeight);
    // Keeps the status bar above any sibling control that overlaps it.
    m_statusBar->raise();
    // Comes after the status bar's setGeometry, because it reads the bar's new width.
    m_formatLabel->setGeometry(m_statusBar->width() - 130, 0, 124, kStatusBarHeight);
}

// Brings the label and the two encoding items in line with the current document. Any encoding
// other than UTF-8 ticks the GBK item. setChecked does not emit triggered, so slots connected to
// that signal are not run.
void MainWindow::updateFormatStatus() {
    m_formatLabel->setText(m_documents->format_text());
    const bool utf8 = m_codeEditor->encoding() == text::Encoding::Utf8;
    m_documents->actions().encodingUtf8->setChecked(utf8);
    m_documents->actions().encodingGbk->setChecked(!utf8);
}

// Fills the submenu anew from the stored list, in the list's order, and disables it when the list
// is empty.
void MainWindow::rebuildRecentMenu() {
    m_recentMenu->clear();
    const QStringList files = m_recentFiles.files();
    for (const QString &path : files) {
        QAction *a = m_recentMenu->addAction(QDir::toNativeSeparators(path));
        // The lambda keeps its own copy of the path, because the loop's reference ends with the
        // loop.
        connect(a, &QAction::triggered, this, [this, path] { open_recent_file(path); });
    }
    m_recentMenu->setEnabled(!files.isEmpty());
}

// A file that is gone leaves the list and the menu before the message appears, and nothing is
// opened. Otherwise the file is opened like any other.
void MainWindow::open_recent_file(const QString &path) {
    if (!QFileInfo::exists(path)) {
        m_recentFiles.remove(path);
        rebuildRecentMenu();
        platform::message_box(QStringLiteral("文件“%1”已不存在，已从“最近打开”中移除。").arg(path),
                              platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("最近打开："));
        return;
    }
    m_documents->open_file(path);
}

bool MainWindow::open_file(const QString &path) {
    return m_documents->open_file(path);
}

int MainWindow::open_files(const QStringList &paths) {
    return m_documents->open_files(paths);
}

// One local file among the URLs is enough, so a mixed drop of a file and a web link is accepted.
// Null data or data without URLs is refused, which leaves dragged text to the editor.
bool MainWindow::acceptsDrop(const QMimeData *mime) const {
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &u) { return u.isLocalFile(); });
}

// Keeps the local files and leaves out other URLs. True means that the drop was taken, not that
// each file could be opened; the result of open_files is not looked at.
bool MainWindow::dropFiles(const QMimeData *mime) {
    if (!acceptsDrop(mime))
        return false;
    QStringList paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    m_documents->open_files(paths);
    return true;
}

// Finishes the start-up once all controls and controllers exist. The function library is loaded
// first because the help index and the editor's set-up draw on it, and the document is marked as
// saved after the steps that may change its text.
void MainWindow::on_window_created() {
    // The platform window must exist for its frame to count in the outer size set below.
    create();
    const QPoint at = main_window_position(platform::screen_width(), platform::screen_height());
    move_control(this, at.x(), at.y(), 840, 640);
    platform::keep_outer_size(this);
    layout_main_window();
    m_library->load_function_library();
    refresh_help_index();
    set_status(0, QStringLiteral("状态：函数库加载完毕！"));
    editor::setup_editor(
        *m_codeEditor, [this] { return m_library->leaf_names(); },
        [this](const QByteArray &text) { m_assist->rebuild_word_list(text); });
    editor::fit_line_number_margin(*m_codeEditor);
    // The user's preferences over the start-up look.
    m_editing->apply_preferences(m_editing->preferences());
    // The start-up lines are no change of the user's.
    m_documents->mark_saved();
    // Tracking begins after mark_saved, so the start-up text is the state that later edits are
    // measured against.
    m_documents->track_save_point();
    updateFormatStatus();
}

// Compares the whole text exactly. With equal texts the first action added wins, and null means
// that none matched.
QAction *MainWindow::menuAction(const QString &text) const {
    for (QAction *a : m_menuActions)
        if (a->text() == text)
            return a;
    return nullptr;
}

// Returns null for a number outside the list, so with five slots 0 to 4 are valid. A slot may
// itself hold null, as for a separator, and callers must check for that.
QAction *MainWindow::toolbarSlot(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(m_toolbarSlots.size()))
        return nullptr;
    return m_toolbarSlots[slot];
}

void MainWindow::set_status(int part, const QString &text) {
    m_statusBar->set_status(part, text);
}

void MainWindow::on_toolbar_clicked(int slot) {
    if (QAction *a = toolbarSlot(slot))
        a->trigger(); // separators and unknown slots do nothing
}

void MainWindow::show_help() {
    // One window, filled anew each time: keys may have been set since it was last shown.
    if (!m_helpWindow)
        m_helpWindow = new help::HelpWindow(this);
    // The help page gets the shortcut list and the window's own actions beside the menu bar, so
    // keys without a menu item can be listed too.
    QList<QAction *> keyed(m_shortcutActions.begin(), m_shortcutActions.end());
    keyed << actions();
    m_helpWindow->setPage(
        help::help_page_html(help::shortcut_rows(menuBar(), keyed), QSettings().fileName(),
                             {QFileInfo(library::treeIndexPath()).absoluteFilePath(),
                              QFileInfo(library::descriptionStorePath()).absoluteFilePath()}));
    m_helpWindow->show();
    // show() does nothing for a window that is already visible, so these two calls bring it
    // forward from behind others.
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

void MainWindow::show_about() {
    platform::message_box(
        QStringLiteral("欢迎使用：\r\nTarvolen\r\n本程序主要用于Perl代码的编写。\r\n"
                       "程序编辑器具有代码提示，自动补全的功能，且内部嵌有Perl常用函数及使用说明，"
                       "双击可加入代码框中。\r\n软件主页：") +
            settings::homePage(),
        platform::Buttons::Ok, platform::Icon::None, QStringLiteral("关于："));
}

void MainWindow::show_contact() {
    platform::message_box(settings::contactText(), platform::Buttons::Ok, platform::Icon::None,
                          QStringLiteral("联系方式:"));
}

// If the user cancels the save question, the program goes on unchanged. Otherwise the flag is set
// before end_program, so a closeEvent that follows does not ask a second time.
void MainWindow::exit_program() {
    if (!m_documents->maybe_save_all())
        return;
    m_closeConfirmed = true;
    platform::end_program(0);
}

// The question is skipped when exit_program has already asked it. A refusal returns before the
// session is saved and the recovery finished, so both stay as they were while the window remains
// open.
void MainWindow::closeEvent(QCloseEvent *event) {
    if (!m_closeConfirmed && !m_documents->maybe_save_all()) {
        event->ignore();
        return;
    }
    save_session();
    // Every modified document was saved or given up: nothing is left to recover.
    if (m_recovery)
        m_recovery->finish();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    layout_main_window();
}

// Returning true stops the event from reaching its target; the other paths end in the base class
// call, so resizes and activation are noticed here and still delivered. As the filter is on the
// application, watched can be an object of another window, hence the checks against this.
bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_client && event->type() == QEvent::Resize) {
        dockBars();
    } else if (watched == this && event->type() == QEvent::WindowActivate) {
        // Back from another program, which may have changed an open file.
        m_documents->check_files_on_disk();
    } else if ((event->type() == QEvent::DragEnter || event->type() == QEvent::Drop) &&
               watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
        // NOTE: the editor takes drops itself (as text), so a dropped file is caught before it.
        auto *drop = static_cast<QDropEvent *>(event);
        if (acceptsDrop(drop->mimeData())) {
            drop->acceptProposedAction();
            if (event->type() == QEvent::Drop)
                dropFiles(drop->mimeData());
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        // The window's shortcuts come before the code editor's own use of the key; a text box
        // with the focus (description, output) keeps its own copy, cut, paste and undo.
        auto *w = qobject_cast<QWidget *>(watched);
        const bool textBox = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                             qobject_cast<QTextEdit *>(w);
        if (w && w->window() == this && !textBox) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QKeySequence seq(key->keyCombination());
            // The output box is read-only: there Ctrl+C copies its own selection.
            if (seq == QKeySequence(Qt::CTRL | Qt::Key_C) && m_outputBox->isAncestorOf(w)) {
                event->accept(); // the key goes to the output box, not to the shortcut
                return true;
            }
            for (QAction *a : m_shortcutActions)
                if (a->shortcuts().contains(seq)) {
                    // Ignoring the event while returning true keeps the code editor from claiming
                    // the key, so Qt goes on to the shortcut. With F4 in the code editor, the
                    // next-mark action matches here and the window's command runs.
                    event->ignore();
                    return true;
                }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace app
