#include "editing/editingcontroller.h"

#include "assist/codeassist.h"
#include "editing/applypreferences.h"
#include "editing/preferencesdialog.h"
#include "editing/replacewindow.h"
#include "editor/editorcontrol.h"
#include "platform/dialogs.h"
#include "platform/statusbar.h"
#include "search/findcontroller.h"

#include <QAction>
#include <QWidget>

namespace editing {

using SB = QsciScintillaBase;

EditingController::EditingController(editor::EditorControl *editor, platform::StatusBar *status,
                                     QWidget *mainWindow, search::FindController *finder)
    : QObject(mainWindow), m_editor(editor), m_status(status), m_mainWindow(mainWindow),
      m_finder(finder), m_lines(editor), m_replace(editor),
      m_highlighter(new Highlighter(editor, this)) {
    m_findAction = new QAction(QStringLiteral("查找"), this);
    connect(m_findAction, &QAction::triggered, this, &EditingController::open_find);
    addCommand(QStringLiteral("查找…"), QKeySequence(Qt::CTRL | Qt::Key_F),
               &EditingController::open_find);
    addCommand(QStringLiteral("查找下一个"), QKeySequence(Qt::Key_F3),
               [](EditingController *c) { c->find_again(true); });
    addCommand(QStringLiteral("查找上一个"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
               [](EditingController *c) { c->find_again(false); });
    addCommand(QStringLiteral("替换"), QKeySequence(Qt::CTRL | Qt::Key_H),
               &EditingController::open_replace_window);
    addCommand(QStringLiteral("转到行…"), QKeySequence(Qt::CTRL | Qt::Key_G),
               &EditingController::go_to_line);
    addSeparator();
    addCommand(QStringLiteral("注释/取消注释"), QKeySequence(Qt::CTRL | Qt::Key_Slash),
               [](EditingController *c) { c->m_lines.toggle_comment(); });
    addCommand(QStringLiteral("复制行"), QKeySequence(Qt::CTRL | Qt::Key_D),
               [](EditingController *c) { c->m_lines.duplicate_lines(); });
    addCommand(QStringLiteral("删除行"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
               [](EditingController *c) { c->m_lines.delete_lines(); });
    addCommand(QStringLiteral("上移行"), QKeySequence(Qt::ALT | Qt::Key_Up),
               [](EditingController *c) { c->m_lines.move_lines(true); });
    addCommand(QStringLiteral("下移行"), QKeySequence(Qt::ALT | Qt::Key_Down),
               [](EditingController *c) { c->m_lines.move_lines(false); });
    addSeparator();
    addCommand(QStringLiteral("首选项…"), QKeySequence(), &EditingController::open_preferences);
    // Their shortcuts work while the code editor has the focus, whichever menu shows them.
    m_editor->addActions(m_actions);
    connect(m_finder, &search::FindController::searched, this, [this] {
        m_lastReplaceSearch.reset();
        // The Find window's boxes as its search reads them: case wins, else regex, else words.
        const search::FindRequest &r = *m_finder->lastRequest();
        search::PatternOptions o;
        o.matchCase = r.matchCase;
        o.regularExpression = !r.matchCase && r.regularExpression;
        o.wholeWord = !r.matchCase && !r.regularExpression;
        m_highlighter->set_search(r.text, o);
    });
    // Stored preferences from the last session; the defaults are the look as set up already.
    if (const Preferences stored = Preferences::load(); !(stored == Preferences()))
        editing::apply_preferences(*m_editor, stored);
}

const Preferences &EditingController::preferences() {
    if (!m_preferences)
        m_preferences = Preferences::load();
    return *m_preferences;
}

void EditingController::apply_preferences(const Preferences &p) {
    m_preferences = p;
    editing::apply_preferences(*m_editor, p);
    if (m_output)
        apply_output_preferences(*m_output, p);
    if (m_assist) {
        m_assist->set_classic_indentation(p.classicIndentation);
        m_assist->set_completion(p.autoCompletion, p.completionMinLength);
    }
    emit preferencesChanged(p);
}

PreferencesDialog *EditingController::preferencesDialog() const {
    return m_preferencesDialog;
}

void EditingController::open_preferences() {
    if (m_preferencesDialog) {
        m_preferencesDialog->raise();
        m_preferencesDialog->activateWindow();
        return;
    }
    m_preferencesDialog = new PreferencesDialog(Preferences::load(), m_mainWindow);
    m_preferencesDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_preferencesDialog, &QDialog::accepted, this, [this] {
        const Preferences p = m_preferencesDialog->preferences();
        p.save();
        apply_preferences(p);
    });
    // Window-modal without a nested event loop.
    m_preferencesDialog->open();
}

QAction *EditingController::addCommand(const QString &text, const QKeySequence &shortcut,
                                       std::function<void(EditingController *)> run) {
    auto *a = new QAction(text, this);
    a->setShortcut(shortcut);
    // The keys are the code editor's: in the run panel's input line Ctrl+D still ends the input,
    // in the output box Ctrl+F still searches the output.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [this, run] { run(this); });
    m_actions.append(a);
    return a;
}

void EditingController::addSeparator() {
    auto *a = new QAction(this);
    a->setSeparator(true);
    m_actions.append(a);
}

QAction *EditingController::action(const QString &text) const {
    for (QAction *a : m_actions)
        if (a->text() == text)
            return a;
    return nullptr;
}

QString EditingController::searchTextAtCaret() const {
    long start = m_editor->send(SB::SCI_GETSELECTIONSTART);
    long end = m_editor->send(SB::SCI_GETSELECTIONEND);
    if (start == end) {
        const auto pos = static_cast<unsigned long>(m_editor->currentPos());
        start = m_editor->send(SB::SCI_WORDSTARTPOSITION, pos, 1);
        end = m_editor->send(SB::SCI_WORDENDPOSITION, pos, 1);
    } else if (m_editor->lineFromPosition(start) != m_editor->lineFromPosition(end)) {
        return {};
    }
    const auto *data = reinterpret_cast<const char *>(
        m_editor->send(SB::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), end - start));
    return QString::fromUtf8(data, end - start);
}

void EditingController::open_find() {
    m_finder->open_find_window_with(searchTextAtCaret());
}

void EditingController::find_again(bool down) {
    if (m_lastReplaceSearch) {
        m_replace.find_next(*m_lastReplaceSearch, down, showOutcomeHandler());
        return;
    }
    // Nothing searched yet: ask what to find.
    if (!m_finder->find_again(down))
        open_find();
}

void EditingController::rememberSearch(const ReplaceRequest &request) {
    m_lastReplaceSearch = request;
    m_highlighter->set_search(request.findText, request.options);
}

void EditingController::showOutcome(const Outcome &outcome) {
    if (m_replaceWindow)
        m_replaceWindow->showMessage(outcome.message, outcome.error);
    if (outcome.error)
        m_status->setPartText(0, outcome.message);
    else if (outcome.message == QStringLiteral("没有找到"))
        m_status->setPartText(0, QStringLiteral("状态：没有找到"));
    else if (outcome.message == QStringLiteral("已找到"))
        m_status->setPartText(0, QStringLiteral("状态：已经找到"));
    else
        m_status->setPartText(0, QStringLiteral("状态：") + outcome.message);
}

ReplaceCommands::OutcomeHandler EditingController::showOutcomeHandler() {
    // The answer may come after this controller is gone (a long search ending at exit).
    return [self = QPointer<EditingController>(this)](const Outcome &outcome) {
        if (self)
            self->showOutcome(outcome);
    };
}

void EditingController::open_replace_window() {
    const long selStart = m_editor->send(SB::SCI_GETSELECTIONSTART);
    const long selEnd = m_editor->send(SB::SCI_GETSELECTIONEND);
    const bool multiLine =
        m_editor->lineFromPosition(selStart) != m_editor->lineFromPosition(selEnd);
    if (!m_replaceWindow) {
        m_replaceWindow = new ReplaceWindow(m_mainWindow);
        m_replaceWindow->setAttribute(Qt::WA_DeleteOnClose);
        auto remember = [this](const ReplaceRequest &r) { rememberSearch(r); };
        connect(m_replaceWindow, &ReplaceWindow::findNextRequested, this,
                [this, remember](const ReplaceRequest &r) {
                    remember(r);
                    m_replace.find_next(r, true, showOutcomeHandler());
                });
        connect(m_replaceWindow, &ReplaceWindow::replaceRequested, this,
                [this, remember](const ReplaceRequest &r) {
                    remember(r);
                    m_replace.replace_one(r, showOutcomeHandler());
                });
        connect(
            m_replaceWindow, &ReplaceWindow::replaceAllRequested, this,
            [this](const ReplaceRequest &r) { m_replace.replace_all(r, showOutcomeHandler()); });
        m_replaceWindow->show();
        search::place_beside_editor(m_replaceWindow, m_editor);
    }
    // A selection over several lines is the range to replace in, not the text to find.
    if (multiLine)
        m_replaceWindow->setInSelection(true);
    else if (const QString text = searchTextAtCaret(); !text.isEmpty())
        m_replaceWindow->setFindText(text);
    m_replaceWindow->setWindowState(m_replaceWindow->windowState() & ~Qt::WindowMinimized);
    m_replaceWindow->show();
    m_replaceWindow->raise();
    m_replaceWindow->activateWindow();
}

void EditingController::go_to_line() {
    const long current = m_editor->lineFromPosition(m_editor->currentPos()) + 1;
    const std::optional<QString> answer =
        platform::dialogs().inputBox(QStringLiteral("行号（或 行:列，当前第 %1 行，共 %2 行）：")
                                         .arg(current)
                                         .arg(m_editor->lineCount()),
                                     QStringLiteral("转到行"));
    if (!answer)
        return;
    const std::optional<LineColumn> at = parse_line_column(*answer);
    if (!at) {
        platform::dialogs().messageBox(
            QStringLiteral("“%1”不是行号。请输入如 25 或 25:8 的行号。").arg(*answer),
            platform::Buttons::Ok, platform::Icon::Error, QStringLiteral("转到行"));
        return;
    }
    m_editor->announce_jump();
    m_lines.go_to(*at);
    m_editor->setFocus();
}

} // namespace editing
