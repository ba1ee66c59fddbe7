#include "app/mainwindow.h"

#include "app/icons.h"
#include "app/settings.h"
#include "assist/codeassist.h"
#include "editor/documentcommands.h"
#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "library/functiontreeview.h"
#include "library/librarybrowser.h"
#include "linemarks/linemarkers.h"
#include "mail/mailcontroller.h"
#include "platform/splitterbar.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "runner/outputview.h"
#include "runner/runpanel.h"
#include "runner/scriptrunner.h"
#include "search/findcontroller.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>

namespace app {

using platform::move_control;
using platform::Property;

namespace {
constexpr int kToolBarHeight = 28;
constexpr int kStatusBarHeight = 20;

int trunc(double v) {
    return static_cast<int>(v);
}
int prop(QWidget *w, Property p) {
    return platform::get_property(w, p).toInt();
}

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

QPoint main_window_position(int screenWidth, int screenHeight) {
    return QPoint(trunc((screenWidth - 840) / 2.0), trunc((screenHeight - 600) / 2.0));
}

MainWindow::MainWindow() {
    setWindowTitle(kMainTitle);
    setObjectName(QStringLiteral("窗口_启动窗口"));
    createControls();
    createSubsystems();
    createActions();
    createToolBar();
    createStatusBar();
    qApp->installEventFilter(this);
    on_window_created();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

void MainWindow::createControls() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(m_client);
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
    m_outputBox = m_runPanel->outputView();
    m_tabControl->addPage(QStringLiteral("函数说明"), m_descriptionBox);
    m_tabControl->addPage(QStringLiteral("调试输出"), m_runPanel);
    m_tabControl->setCurrentPage(0);

    m_statusBar = new platform::StatusBar(m_client);
}

void MainWindow::createSubsystems() {
    m_documents = new editor::DocumentCommands(m_codeEditor, m_statusBar, this, kMainTitle);
    connect(m_codeEditor, &editor::EditorControl::marginClicked, m_documents,
            &editor::DocumentCommands::on_margin_click);
    m_library = new library::LibraryBrowser(m_functionTree, m_descriptionBox, m_codeEditor,
                                            m_statusBar, this);
    m_assist = new assist::CodeAssist(m_codeEditor, m_statusBar, this);
    m_finder = new search::FindController(m_codeEditor, m_statusBar, this);
    m_runner = new runner::ScriptRunner(m_codeEditor, m_runPanel, m_tabControl, m_statusBar, this);
    m_mailer = new mail::MailController(m_codeEditor, m_statusBar, this);
    m_markStepper = std::make_unique<linemarks::MarkStepper>(m_codeEditor);
    m_markStepper->add(*m_runner->errorMarkers());
}

void MainWindow::createActions() {
    QMenuBar *bar = menuBar();
    QMenu *menu = nullptr;
    auto top = [&](const QString &text) {
        menu = bar->addMenu(text);
        m_menuActions.push_back(menu->menuAction());
    };
    auto item = [&](const QString &text, auto slot, const QKeySequence &shortcut = {}) {
        QAction *a = menu->addAction(text);
        if (!shortcut.isEmpty()) {
            a->setShortcut(shortcut);
            a->setShortcutContext(Qt::WindowShortcut);
            m_shortcutActions.push_back(a);
        }
        connect(a, &QAction::triggered, this, slot);
        m_menuActions.push_back(a);
        return a;
    };
    auto *doc = m_documents;
    auto *lib = m_library;

    top(QStringLiteral("文件"));
    item(QStringLiteral("新建"), [doc] { doc->new_document(); });
    item(QStringLiteral("打开"), [doc] { doc->open_document(); });
    item(
        QStringLiteral("保存"), [doc] { doc->save_document(); },
        QKeySequence(Qt::CTRL | Qt::Key_S));
    item(QStringLiteral("另存为"), [doc] { doc->save_document_as(); });
    menu->addSeparator();
    item(QStringLiteral("退出"), [this] { exit_program(); });

    top(QStringLiteral("编辑器"));
    item(
        QStringLiteral("复制"), [doc] { doc->copy(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
    item(
        QStringLiteral("粘贴"), [doc] { doc->paste(); }, QKeySequence(Qt::CTRL | Qt::Key_V));
    item(
        QStringLiteral("剪切"), [doc] { doc->cut(); }, QKeySequence(Qt::CTRL | Qt::Key_X));
    menu->addSeparator();
    item(
        QStringLiteral("撤销"), [doc] { doc->undo(); }, QKeySequence(Qt::CTRL | Qt::Key_Z));
    item(QStringLiteral("重复"), [doc] { doc->redo(); });
    menu->addSeparator();
    item(QStringLiteral("查找"), [this] { m_finder->open_find_window(); });
    item(QStringLiteral("发送代码"), [this] { m_mailer->open_send_window(); });
    item(
        QStringLiteral("插入当前时间"), [doc] { doc->insert_time_stamp(); },
        QKeySequence(Qt::Key_F6));
    item(QStringLiteral("关闭自动提示"), [this] { m_assist->disable_auto_hint(); });

    top(QStringLiteral("函数库"));
    QMenu *libraryMenu = menu;
    item(QStringLiteral("查找函数"), [lib] { lib->find_function(); });
    item(QStringLiteral("插入平级项目"), [lib] { lib->insert_sibling_item(); });
    item(QStringLiteral("插入子项目"), [lib] { lib->insert_child_item(); });
    item(QStringLiteral("删除该项目"), [lib] { lib->delete_item(); });
    item(QStringLiteral("保存修改后的函数列表"), [lib] { lib->save_function_list(); });
    menu->addSeparator();
    item(QStringLiteral("扩展"), [lib] { lib->expand_item(); });
    item(QStringLiteral("收缩"), [lib] { lib->collapse_item(); });
    m_library->setLibraryMenu(libraryMenu);

    top(QStringLiteral("窗口显示"));
    // The checked mark is the panel state and only the switches change it, so the toggle Qt
    // makes before "triggered" is taken back first.
    m_functionPanelAction = item(QStringLiteral("函数库窗口"), [this] {
        m_functionPanelAction->toggle();
        toggle_function_panel();
    });
    m_bottomPanelAction = item(QStringLiteral("注释及输出窗口"), [this] {
        m_bottomPanelAction->toggle();
        toggle_bottom_panel();
    });
    for (QAction *a : {m_functionPanelAction, m_bottomPanelAction}) {
        a->setCheckable(true);
        a->setChecked(true);
    }

    top(QStringLiteral("运行"));
    item(
        QStringLiteral("执行"), [this] { m_runner->run_script(); }, QKeySequence(Qt::Key_F5));
    QAction *stop = item(
        QStringLiteral("停止"), [this] { m_runner->stop_script(); },
        QKeySequence(Qt::SHIFT | Qt::Key_F5));
    stop->setEnabled(false);
    connect(m_runner, &runner::ScriptRunner::runningChanged, stop, &QAction::setEnabled);
    menu->addSeparator();
    item(
        QStringLiteral("下一个标记行"), [this] { m_markStepper->step_to_next(); },
        QKeySequence(Qt::Key_F4));
    item(
        QStringLiteral("上一个标记行"), [this] { m_markStepper->step_to_previous(); },
        QKeySequence(Qt::SHIFT | Qt::Key_F4));

    top(QStringLiteral("关于"));
    item(QStringLiteral("帮助"), [this] { show_help(); });
    item(QStringLiteral("关于Tarvolen"), [this] { show_about(); });
}

void MainWindow::createToolBar() {
    using icons::Glyph;
    struct Slot {
        const char *tip;
        Glyph glyph;
    };
    // nullptr tip: a separator.
    static const Slot table[kToolbarSlots] = {
        {nullptr, Glyph::Run},
        {nullptr, Glyph::Run},
        {"新建文件", Glyph::NewFile},
        {"打开文件", Glyph::OpenFile},
        {"保存文件", Glyph::SaveFile},
        {"另存文件", Glyph::SaveAs},
        {nullptr, Glyph::Run},
        {nullptr, Glyph::Run},
        {"输出窗口", Glyph::OutputPanel},
        {"函数窗口", Glyph::FunctionPanel},
        {"撤销", Glyph::Undo},
        {"重复", Glyph::Redo},
        {"回到页面首行", Glyph::FirstLine},
        {"回到页面末行", Glyph::LastLine},
        {"插入当前时间", Glyph::TimeStamp},
        {nullptr, Glyph::Run},
        {nullptr, Glyph::Run},
        {"发送邮件", Glyph::SendMail},
        {"查找编辑器内容", Glyph::FindText},
        {"查找函数库", Glyph::FindFunction},
        {nullptr, Glyph::Run},
        {nullptr, Glyph::Run},
        {"运行", Glyph::Run},
        {nullptr, Glyph::Run},
        {nullptr, Glyph::Run},
        {"联系我们", Glyph::Contact},
    };
    for (int i = 0; i < kToolbarSlots; ++i) {
        if (!table[i].tip) {
            m_toolBar->addSeparator();
            m_toolbarSlots.push_back(nullptr);
            continue;
        }
        QAction *a =
            m_toolBar->addAction(icons::icon(table[i].glyph), QString::fromUtf8(table[i].tip));
        a->setToolTip(QString::fromUtf8(table[i].tip));
        connect(a, &QAction::triggered, this, [this, i] { on_toolbar_clicked(i); });
        m_toolbarSlots.push_back(a);
    }
}

void MainWindow::createStatusBar() {
    m_statusBar->setPartIcon(0, icons::icon(icons::Glyph::StatusState));
    m_statusBar->setPartIcon(1, icons::icon(icons::Glyph::StatusFunction));
    m_statusBar->setPartIcon(2, icons::icon(icons::Glyph::StatusSaved));
}

void MainWindow::dockBars() {
    m_toolBar->setGeometry(0, 0, m_client->width(), kToolBarHeight);
    m_statusBar->setGeometry(0, m_client->height() - kStatusBarHeight, m_client->width(),
                             kStatusBarHeight);
    m_statusBar->raise();
}

void MainWindow::on_window_created() {
    // The platform window must exist for its frame to count in the outer size set below.
    create();
    const QPoint at = main_window_position(platform::screen_width(), platform::screen_height());
    move_control(this, at.x(), at.y(), 840, 640);
    layout_main_window();
    m_library->load_function_library();
    set_status(0, QStringLiteral("状态：函数库加载完毕！"));
    editor::setup_editor(
        *m_codeEditor, [this] { return m_library->leaf_names(); },
        [this](const QByteArray &text) { m_assist->rebuild_word_list(text); });
}

QAction *MainWindow::menuAction(const QString &text) const {
    for (QAction *a : m_menuActions)
        if (a->text() == text)
            return a;
    return nullptr;
}

QAction *MainWindow::toolbarSlot(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(m_toolbarSlots.size()))
        return nullptr;
    return m_toolbarSlots[slot];
}

void MainWindow::set_status(int part, const QString &text) {
    m_statusBar->set_status(part, text);
}

void MainWindow::layout_main_window() {
    const int W = prop(this, Property::Width);
    const int H = prop(this, Property::Height);
    move_control(m_functionTree, 1, 35, 180, trunc(H * 2 / 3.0));
    move_control(m_verticalSplitter, 181, 35, 5, trunc(H * 2 / 3.0));
    move_control(m_topSeparator, 1, prop(m_functionTree, Property::Top) - 5, W - 2, 5);
    move_control(m_lowerSplitter, 1,
                 prop(m_functionTree, Property::Top) + prop(m_functionTree, Property::Height) + 1,
                 W - 2, 5);
    move_control(m_codeEditor, 187, 35, W - 190, trunc(H * 2 / 3.0));
    move_control(m_tabControl, 1,
                 prop(m_lowerSplitter, Property::Top) + prop(m_lowerSplitter, Property::Height) + 1,
                 W - 5, trunc(H / 3.0 - 130));
    move_control(m_descriptionBox, 1, 21, platform::client_width(m_tabControl) - 2,
                 platform::client_height(m_tabControl) - 2);
    move_control(m_runPanel, 1, 21, platform::client_width(m_tabControl) - 2,
                 platform::client_height(m_tabControl) - 2);
    platform::set_focus(m_codeEditor);
}

void MainWindow::on_vertical_splitter_dragged(int, int d) {
    const int W = prop(this, Property::Width);
    move_control(m_verticalSplitter, d);
    platform::set_property(m_functionTree, Property::Width, d - 1);
    move_control(m_codeEditor, d + 6, std::nullopt, W - d - 5);
}

void MainWindow::on_lower_splitter_dragged(int a, int b) {
    move_control(m_lowerSplitter, std::nullopt, b);
    for (QWidget *w :
         {static_cast<QWidget *>(m_verticalSplitter), static_cast<QWidget *>(m_functionTree),
          static_cast<QWidget *>(m_codeEditor)})
        platform::set_property(w, Property::Height, prop(w, Property::Height) + b - a);
    platform::set_property(m_tabControl, Property::Top, b + 6);
    platform::set_property(m_tabControl, Property::Height,
                           prop(m_tabControl, Property::Height) + a - b);
    platform::set_property(m_descriptionBox, Property::Height,
                           platform::client_height(m_tabControl) - 2);
    platform::set_property(m_runPanel, Property::Height, platform::client_height(m_tabControl) - 2);
}

void MainWindow::toggle_function_panel() {
    const int wd = prop(m_codeEditor, Property::Width);
    const int wt = prop(m_functionTree, Property::Width);
    const int ws = prop(m_verticalSplitter, Property::Width);
    const bool shown = m_functionPanelAction->isChecked();
    m_functionPanelAction->setChecked(!shown);
    m_functionTree->setVisible(!shown);
    m_verticalSplitter->setVisible(!shown);
    if (shown)
        move_control(m_codeEditor, 1, std::nullopt, wd + wt + ws + 2);
    else
        move_control(m_codeEditor, 187, std::nullopt, wd - wt - ws - 2);
}

void MainWindow::toggle_bottom_panel() {
    const int p = prop(m_tabControl, Property::Height);
    const int q = prop(m_lowerSplitter, Property::Height);
    const bool shown = m_bottomPanelAction->isChecked();
    m_bottomPanelAction->setChecked(!shown);
    m_lowerSplitter->setVisible(!shown);
    m_tabControl->setVisible(!shown);
    const int delta = shown ? p + q + 2 : -(p + q + 2);
    for (QWidget *w :
         {static_cast<QWidget *>(m_functionTree), static_cast<QWidget *>(m_verticalSplitter),
          static_cast<QWidget *>(m_codeEditor)})
        platform::set_property(w, Property::Height, prop(w, Property::Height) + delta);
}

void MainWindow::on_toolbar_clicked(int slot) {
    switch (slot) {
    case 2:
        m_documents->new_document();
        break;
    case 3:
        m_documents->open_document();
        break;
    case 4:
        m_documents->save_document();
        break;
    case 5:
        m_documents->save_document_as();
        break;
    case 8:
        toggle_bottom_panel();
        break;
    case 9:
        toggle_function_panel();
        break;
    case 10:
        m_documents->undo();
        break;
    case 11:
        m_documents->redo();
        break;
    case 12:
        m_documents->go_to_first_line();
        break;
    case 13:
        m_documents->go_to_last_line();
        break;
    case 14:
        m_documents->insert_time_stamp();
        break;
    case 17:
        m_mailer->open_send_window();
        break;
    case 18:
        m_finder->open_find_window();
        break;
    case 19:
        m_library->find_function();
        break;
    case 22:
        m_runner->run_script();
        break;
    case 25:
        show_contact();
        break;
    default:
        break; // separators and unknown slots
    }
}

void MainWindow::show_help() {
    platform::message_box(QStringLiteral("傻瓜软件，摸索几分钟就会用了，就不写帮助了~~"));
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

void MainWindow::exit_program() {
    platform::end_program(0);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    layout_main_window();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_client && event->type() == QEvent::Resize) {
        dockBars();
    } else if (event->type() == QEvent::ShortcutOverride) {
        // The window's shortcuts come before the focused control's own use of the key, so
        // Ctrl+C/V/X/Z act on the code editor wherever the focus is in this window.
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QKeySequence seq(key->keyCombination());
            for (QAction *a : m_shortcutActions)
                if (a->shortcut() == seq) {
                    event->ignore();
                    return true;
                }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace app
