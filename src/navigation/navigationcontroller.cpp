/*
 * Answers the navigation commands by reading the symbol under the caret from a styled copy of the
 * text. A definition is looked for in the current document, then in the other open ones, then in
 * module files; the finds become Candidates, which chooseAmong and jumpTo turn into a move of the
 * caret. Jumps put the place they leave into m_history for back and forward. One editor control
 * shows whichever document is current, so reading another document switches it for a moment, with
 * m_inOtherDocument set to keep the outline from following.
 */
#include "navigation/navigationcontroller.h"

#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "navigation/modules.h"
#include "navigation/outlineview.h"
#include "navigation/searchwindow.h"
#include "navigation/styledtext.h"
#include "navigation/symbols.h"
#include "platform/commands.h"
#include "platform/dialogs.h"
#include "platform/statusbar.h"
#include "runner/runcommand.h"
#include "runner/runsettings.h"
#include "running/runcommands.h"
#include "text/encoding.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTreeView>
#include <algorithm>

namespace navigation {

using SB = QsciScintillaBase;

namespace {

constexpr int kLibraryTab = 0; // "函数库"
// Tab numbers follow the order of the addTab calls in attachLeftPanel.
constexpr int kOutlineTab = 1; // "本文件"

// Scintilla's Sci_TextRange, which the Qt port's headers do not declare.
struct TextRange {
    long cpMin;
    long cpMax;
    char *text;
};

// Reads a file that is not open in the editor, decoded by its detected encoding. A file that
// cannot be opened or is over 20 MiB gives empty bytes, the same as an empty file.
QByteArray readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 20LL * 1024 * 1024)
        return {};
    const QByteArray bytes = file.readAll();
    return text::toDocument(bytes, text::detectEncoding(bytes));
}

QString lineText(const QByteArray &text, long position) {
    const long start = text.lastIndexOf('\n', position - 1) + 1;
    long end = text.indexOf('\n', position);
    if (end < 0)
        end = text.size();
    return QString::fromUtf8(text.mid(start, end - start)).trimmed();
}

} // namespace

// Copies the current document's bytes and their style numbers, so that styles[i] belongs to
// text[i]. The copy stays valid when the editor switches to another document, which lets
// go_to_definition_at keep using it while it searches the others.
StyledText snapshot(editor::EditorControl &e) {
    StyledText s;
    const long length = e.length();
    // Styles only what is not styled yet: colourising from 0 would lex the whole text again.
    const long styled = e.send(SB::SCI_GETENDSTYLED);
    if (styled < length)
        e.send(SB::SCI_COLOURISE, static_cast<unsigned long>(styled), -1);
    // The pointer is good only until the document next changes, so the bytes are copied at once.
    const auto *data = reinterpret_cast<const char *>(e.send(SB::SCI_GETCHARACTERPOINTER));
    s.text = QByteArray(data, length);
    // Scintilla writes each byte followed by its style and ends with two zero bytes, hence 2 *
    // length + 2. For "my" the buffer holds m, style, y, style, 0, 0, and the styles sit at the
    // odd indexes.
    QByteArray pairs(2 * length + 2, '\0');
    TextRange range{0, length, pairs.data()};
    e.send(SB::SCI_GETSTYLEDTEXT, 0, reinterpret_cast<long>(&range));
    s.styles.resize(length);
    char *styles = s.styles.data();
    const char *pair = pairs.constData();
    for (long i = 0; i < length; ++i)
        styles[i] = pair[2 * i + 1];
    return s;
}

// documents must not be null, as its set is read at once. run, status and showResults may be
// empty, which is checked where they are used. The outline and the results view are made without a
// parent; attachLeftPanel gives the outline to the tree.
NavigationController::NavigationController(documents::DocumentCommands *documents,
                                           running::RunCommands *run, platform::StatusBar *status,
                                           std::function<void()> showResults, QWidget *window)
    : QObject(window), m_documents(documents), m_set(documents->set()), m_run(run),
      m_status(status), m_showResults(std::move(showResults)), m_window(window),
      m_outline(new OutlineView), m_results(new ResultsView), m_search(new FileSearch(this)),
      m_inc(new IncPaths(this)) {
    auto make = [this, window](const QString &text, void (NavigationController::*slot)(),
                               const QKeySequence &key) {
        return platform::window_command(window, text, this, slot, key);
    };
    m_actions.goToDefinition =
        make(QStringLiteral("转到定义"), &NavigationController::go_to_definition, Qt::Key_F12);
    m_actions.back = make(QStringLiteral("后退"), &NavigationController::go_back,
                          QKeySequence(Qt::ALT | Qt::Key_Left));
    m_actions.forward = make(QStringLiteral("前进"), &NavigationController::go_forward,
                             QKeySequence(Qt::ALT | Qt::Key_Right));
    m_actions.occurrences =
        make(QStringLiteral("查找引用"), &NavigationController::find_occurrences,
             QKeySequence(Qt::SHIFT | Qt::Key_F12));
    m_actions.searchInFiles =
        make(QStringLiteral("在文件中查找…"), &NavigationController::show_search_window,
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));

    // Each start() begins the delay anew, so the outline is rebuilt once typing pauses, not at
    // every key.
    m_outlineTimer.setSingleShot(true);
    m_outlineTimer.setInterval(kOutlineDelayMs);
    connect(&m_outlineTimer, &QTimer::timeout, this, &NavigationController::refresh_outline);
    connect(m_outline, &OutlineView::entryChosen, this, [this](long position) {
        record_jump();
        showPosition(position);
        editor()->setFocus();
    });
    editor::EditorControl *e = editor();
    connect(e->view(), &SB::SCN_MODIFIED, this, [this](int, int type) {
        // Styling also reports as a modification, and snapshot itself can cause styling; without
        // the test for inserted or deleted text a rebuild could set off the next one.
        if (!m_inOtherDocument && (type & (SB::SC_MOD_INSERTTEXT | SB::SC_MOD_DELETETEXT)))
            m_outlineTimer.start();
    });
    connect(e->view(), &SB::SCN_UPDATEUI, this, [this] {
        // While the timer runs the text has changed and the outline's positions are out of date,
        // so following the caret waits for the rebuild.
        if (!m_inOtherDocument && !m_outlineTimer.isActive())
            followCaret();
    });
    connect(e, &editor::EditorControl::aboutToJump, this, &NavigationController::record_jump);
    e->view()->viewport()->installEventFilter(this);
    connect(m_set, &documents::DocumentSet::currentChanged, this, [this] {
        if (!m_inOtherDocument)
            refresh_outline();
    });
    // The history holds bare document pointers; this keeps it from holding one to a removed
    // document.
    connect(m_set, &documents::DocumentSet::documentRemoved, this,
            [this](documents::Document *d) { m_history.forget(d); });

    connect(m_results, &ResultsView::activated, this, &NavigationController::openResult);
    connect(m_search, &FileSearch::found, this, &NavigationController::onFound);
    connect(m_search, &FileSearch::finished, this, &NavigationController::onSearchFinished);
    connect(m_search, &FileSearch::runningChanged, this, [this](bool running) {
        if (m_searchWindow)
            m_searchWindow->setSearching(running);
        emit searchingChanged(running);
    });
    // Takes up a lookup that moduleFolders broke off to ask perl. The pending values are cleared
    // before it runs again, since that run may set new ones. It is dropped when another document
    // has become current, because the position would mean nothing there.
    connect(m_inc, &IncPaths::ready, this, [this] {
        documents::Document *pending = m_pendingDocument;
        const long position = std::exchange(m_pendingPosition, -1);
        m_pendingDocument = nullptr;
        if (pending && pending == m_set->current() && position >= 0)
            go_to_definition_at(position);
    });
    refresh_outline();
}

NavigationController::~NavigationController() {
    // The search is a child object and is destroyed after this class's members are gone; a signal
    // it sends then must not reach the slots here.
    m_search->disconnect(this);
}

editor::EditorControl *NavigationController::editor() const {
    return m_set->view();
}

// Puts the tabs into the tree's header and lays the outline over its items as a child of the tree,
// hidden until its tab is chosen. No layout manages either one, so eventFilter resizes them along
// with the header and the tree.
void NavigationController::attachLeftPanel(QTreeView *tree) {
    m_tree = tree;
    QHeaderView *header = tree->header();
    m_leftTabs = new QTabBar(header);
    m_leftTabs->setObjectName(QStringLiteral("选择夹_左侧"));
    m_leftTabs->addTab(QStringLiteral("函数库"));
    m_leftTabs->addTab(QStringLiteral("本文件"));
    m_leftTabs->setExpanding(false);
    m_leftTabs->setDrawBase(false);
    m_leftTabs->setAutoFillBackground(true);
    // NOTE: the header row is the one strip of the tree's own rectangle that QTreeView keeps
    // free of items, so the tabs sit there and the tree keeps its measured place.
    const int row = std::max(21, m_leftTabs->sizeHint().height());
    tree->setHeaderHidden(false);
    header->setFixedHeight(row);
    header->setSectionsClickable(false);
    header->installEventFilter(this);
    tree->installEventFilter(this);
    m_outline->setParent(tree);
    m_outline->hide();
    connect(m_leftTabs, &QTabBar::currentChanged, this, [this](int tab) {
        const bool outline = tab == kOutlineTab;
        m_outline->setVisible(outline);
        if (!outline)
            return;
        m_outline->setGeometry(0, m_leftTabs->height(), m_tree->width(),
                               std::max(0, m_tree->height() - m_leftTabs->height()));
        // The tree's other child widgets share this area, so the outline has to be lifted above
        // them.
        m_outline->raise();
        refresh_outline();
    });
    m_leftTabs->setGeometry(0, 0, header->width(), row);
}

// Serves two ends: it keeps the tabs and the outline at the size of the tree, and it makes
// Ctrl+click in the text go to the definition. Returning true holds the event back from the
// editor.
bool NavigationController::eventFilter(QObject *watched, QEvent *event) {
    // The type first: while the tree is being destroyed, m_tree must not be looked at.
    if (event->type() == QEvent::Resize && m_tree) {
        if (watched == m_tree->header())
            m_leftTabs->setGeometry(0, 0, m_tree->header()->width(), m_tree->header()->height());
        else if (watched == m_tree)
            m_outline->setGeometry(0, m_leftTabs->height(), m_tree->width(),
                                   std::max(0, m_tree->height() - m_leftTabs->height()));
    }
    const bool mouse = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    editor::EditorControl *e = mouse ? editor() : nullptr;
    if (e && watched == e->view()->viewport()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
            (mouse->modifiers() & Qt::ControlModifier)) {
            const QPoint at = mouse->position().toPoint();
            const long position = editor()->send(SB::SCI_POSITIONFROMPOINTCLOSE,
                                                 static_cast<unsigned long>(at.x()), at.y());
            if (position < 0)
                return false; // not on text: the component's own Ctrl+click
            // The editor never sees this press, so the release that belongs to it is held back as
            // well.
            m_ctrlClick = true;
            editor()->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(position));
            go_to_definition_at(position);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_ctrlClick) {
            m_ctrlClick = false;
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The path is stored beside the pointer so that goToPlace can open the file again after the
// document is closed. An untitled document has an empty path and can be reached only while it is
// open.
Place NavigationController::currentPlace() const {
    documents::Document *d = m_set->current();
    return {d, d ? d->path() : QString(), editor()->currentPos()};
}

void NavigationController::record_jump() {
    m_history.record(currentPlace());
}

// Moves the caret and puts its line in the middle of the window. Positions outside the text are
// clamped, as a remembered one may lie beyond the end after edits.
void NavigationController::showPosition(long position) {
    editor::EditorControl *e = editor();
    position = std::clamp(position, 0L, e->length());
    const long line = e->lineFromPosition(position);
    // Unfolding comes first, because the display line asked for below depends on which lines are
    // hidden.
    e->send(SB::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<unsigned long>(line));
    e->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(position));
    const long visible = e->send(SB::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    const long half = e->send(SB::SCI_LINESONSCREEN) / 2;
    e->send(SB::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(0L, visible - half)));
}

// Does not record a jump, since record would drop the forward places that back and forward rely
// on.
bool NavigationController::goToPlace(const Place &place) {
    auto *document = static_cast<documents::Document *>(const_cast<void *>(place.document));
    // The pointer may be that of a closed document, so it is only compared by contains before it
    // is used.
    if (document && m_set->contains(document)) {
        m_set->setCurrent(document);
    } else if (place.path.isEmpty() || !m_documents->open_file(place.path)) {
        return false;
    }
    showPosition(place.position);
    editor()->setFocus();
    return true;
}

void NavigationController::go_back() {
    if (!m_history.canGoBack()) {
        showStatus(QStringLiteral("没有可以后退的位置"));
        return;
    }
    goToPlace(m_history.back(currentPlace()));
}

void NavigationController::go_forward() {
    if (!m_history.canGoForward()) {
        showStatus(QStringLiteral("没有可以前进的位置"));
        return;
    }
    goToPlace(m_history.forward(currentPlace()));
}

// Goes to a candidate in one of two ways: an open document by its byte position, a file by its
// line, since a position can only be worked out once the file is loaded.
void NavigationController::jumpTo(const Candidate &c) {
    // Recorded before the document changes, as currentPlace reads the current document and its
    // caret.
    record_jump();
    if (c.document && m_set->contains(c.document)) {
        m_set->setCurrent(c.document);
        showPosition(c.position);
    } else {
        if (!m_documents->open_file(c.path))
            return;
        showPosition(editor()->send(SB::SCI_POSITIONFROMLINE,
                                    static_cast<unsigned long>(std::max(0L, c.line))));
    }
    editor()->setFocus();
}

void NavigationController::notFound(const QString &name) {
    showStatus(QStringLiteral("找不到“%1”的定义").arg(name));
}

void NavigationController::showStatus(const QString &text) {
    if (m_status)
        m_status->set_status(0, text);
}

// Jumps at once when there is a single candidate; with more it shows a menu of their labels just
// below the line of the caret. The callers make sure the list is not empty.
void NavigationController::chooseAmong(const std::vector<Candidate> &candidates, long caret) {
    if (candidates.size() == 1) {
        jumpTo(candidates.front());
        return;
    }
    QMenu menu(m_window);
    menu.setObjectName(QStringLiteral("菜单_定义"));
    std::vector<QAction *> items;
    for (const Candidate &c : candidates)
        items.push_back(menu.addAction(c.label));
    editor::EditorControl *e = editor();
    const QPoint at(static_cast<int>(e->send(SB::SCI_POINTXFROMPOSITION, 0, caret)),
                    static_cast<int>(e->send(SB::SCI_POINTYFROMPOSITION, 0, caret) +
                                     e->send(SB::SCI_TEXTHEIGHT, static_cast<unsigned long>(
                                                                     e->lineFromPosition(caret)))));
    QAction *chosen = platform::dialogs().popupMenu(&menu, e->view()->viewport()->mapToGlobal(at));
    // items and candidates run in parallel, so the index of the action is that of the candidate. A
    // result that is not among the items, such as null, leaves the caret where it is.
    const auto it = std::find(items.begin(), items.end(), chosen);
    if (it != items.end())
        jumpTo(candidates[static_cast<size_t>(it - items.begin())]);
}

// Gathers the folders for find_module from the run settings, the script's text and perl's @INC. No
// value means that perl is still being asked: the caller must then stop without a message of its
// own, since the whole lookup is run again at position when the answer is there.
std::optional<QStringList> NavigationController::moduleFolders(const StyledText &doc,
                                                               long position) {
    documents::Document *document = m_set->current();
    const QString path = document ? document->path() : QString();
    const runner::RunSettings settings =
        m_run ? m_run->settings_for(document) : runner::RunSettings();
    const QString working = settings.effective_working_folder(path);
    runner::RunProblem problem;
    const std::optional<QString> perl = runner::resolve_perl(settings.perl, working, &problem);
    QStringList inc;
    // Without a usable perl the search goes on with an empty @INC, so modules beside the script
    // are still found.
    if (perl) {
        const std::optional<QStringList> known = m_inc->cached(*perl);
        if (!known) {
            // Set before request, because a perl that cannot start may answer inside that call,
            // and the ready handler needs these values.
            m_pendingDocument = document;
            m_pendingPosition = position;
            showStatus(QStringLiteral("正在向 perl 询问模块的位置…"));
            // ready() runs the lookup again; a perl that cannot start answers at once.
            m_inc->request(*perl);
            return std::nullopt;
        }
        inc = *known;
    }
    const QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    QStringList include;
    // Relative include folders count from the working folder, whereas those of "use lib" count
    // from the script's folder.
    for (const QString &f : settings.includeFolders)
        include << QDir(working).absoluteFilePath(f);
    return module_folders(
        folder, folder.isEmpty() ? QStringList() : use_lib_folders(doc.text, folder), include, inc);
}

void NavigationController::go_to_definition() {
    go_to_definition_at(editor()->currentPos());
}

// Handles variables and modules right in the switch, each with one target. Subs and methods go on
// below it, where candidates are gathered from ever wider places. It may run twice for one
// request, as moduleFolders can break it off until perl has answered, so nothing may be changed
// before that point that a second run would repeat.
void NavigationController::go_to_definition_at(long position) {
    documents::Document *current = m_set->current();
    const StyledText doc = snapshot(*editor());
    const Symbol sym = symbol_at(doc, position);
    const QString written = QString::fromUtf8(doc.text.mid(sym.start, sym.end - sym.start));
    switch (sym.kind) {
    case Symbol::None: {
        showStatus(QStringLiteral("光标处没有可以转到定义的名字"));
        return;
    }
    case Symbol::Variable: {
        const std::optional<long> declaration = variable_declaration(doc, sym);
        if (!declaration) {
            notFound(written);
            return;
        }
        // Position and line exclude each other in a candidate: here the position is known and the
        // line is -1; for a file that is not open it is the other way round.
        jumpTo({current, {}, *declaration, -1, {}});
        return;
    }
    case Symbol::Module: {
        const std::optional<QStringList> folders = moduleFolders(doc, position);
        if (!folders)
            return;
        const QString module = QString::fromUtf8(sym.name);
        const std::optional<QString> file = find_module(module, *folders);
        if (!file) {
            notFound(module);
            return;
        }
        // An open document may hold unsaved text, so its package line is taken from the editor and
        // not from the file. When no package entry has the module's name, at stays 0 and the jump
        // goes to the top.
        if (documents::Document *open = m_set->findByPath(*file)) {
            long at = 0;
            // Keeps the signals sent during the switch from rebuilding the outline for a document
            // the user is not looking at.
            m_inOtherDocument = true;
            m_set->withDocument(open, [&] {
                const std::vector<OutlineEntry> outline = build_outline(snapshot(*editor()));
                for (const OutlineEntry &e : outline)
                    if (e.kind == OutlineKind::Package && e.name == module) {
                        at = e.position;
                        break;
                    }
            });
            m_inOtherDocument = false;
            jumpTo({open, *file, at, -1, {}});
            return;
        }
        jumpTo({nullptr, *file, -1, package_line_in_plain_text(readText(*file), sym.name), {}});
        return;
    }
    case Symbol::Sub:
    case Symbol::Method:
        break;
    }

    const QString name = QString::fromUtf8(sym.name);
    const QString package = QString::fromUtf8(sym.package);
    const bool method = sym.kind == Symbol::Method;
    const QString shown = package.isEmpty() ? name : package + QStringLiteral("::") + name;
    std::vector<Candidate> found;
    auto label = [](const QString &pkg, const QString &sub, const QString &file, long line) {
        // Lines are counted from 0 inside and shown from 1.
        return QStringLiteral("%1::%2    %3:%4")
            .arg(pkg, sub, file.isEmpty() ? QStringLiteral("未命名") : QFileInfo(file).fileName())
            .arg(line + 1);
    };
    // Picks the subs of that name out of one document's outline. A package written in the call
    // must match the one the sub stands in; without one, every package counts.
    auto fromOutline = [&](documents::Document *d, const std::vector<OutlineEntry> &outline) {
        std::vector<Candidate> here;
        for (int i = 0; i < static_cast<int>(outline.size()); ++i) {
            const OutlineEntry &e = outline[static_cast<size_t>(i)];
            if (e.kind != OutlineKind::Sub || short_name(e.name) != name)
                continue;
            const QString pkg = package_of(outline, i);
            if (!package.isEmpty() && pkg != package)
                continue;
            here.push_back({d, d->path(), e.position, e.line, label(pkg, name, d->path(), e.line)});
        }
        // A plain call means the caller's own package when it has the sub.
        if (!method && package.isEmpty() && here.size() > 1 && d == current) {
            const int at = entry_at(outline, position);
            // The entry at the caret is either a package line, which names the package itself, or
            // something inside a package. Before the first entry Perl's default package, main,
            // applies.
            const QString mine =
                at >= 0 ? (outline[static_cast<size_t>(at)].kind == OutlineKind::Package
                               ? outline[static_cast<size_t>(at)].name
                               : package_of(outline, at))
                        : QStringLiteral("main");
            std::vector<Candidate> own;
            for (const Candidate &c : here)
                if (c.label.startsWith(mine + QStringLiteral("::")))
                    own.push_back(c);
            if (own.size() == 1)
                here = own;
        }
        return here;
    };

    const std::vector<OutlineEntry> currentOutline = build_outline(doc);
    found = fromOutline(current, currentOutline);
    // A plain sub found here ends the search. For a method the class of the object is not known
    // from the text, so the other documents are searched even after a hit.
    if (found.empty() || method) {
        for (documents::Document *d : m_set->documents()) {
            if (d == current)
                continue;
            std::vector<Candidate> there;
            m_inOtherDocument = true;
            m_set->withDocument(
                d, [&] { there = fromOutline(d, build_outline(snapshot(*editor()))); });
            m_inOtherDocument = false;
            found.insert(found.end(), there.begin(), there.end());
        }
    }
    QStringList modules; // pragmas (lower case) hold no subs of the user's
    // A package written in the call names the one module to read; otherwise the modules in the
    // current outline are tried, each once.
    if (!package.isEmpty()) {
        modules << package;
    } else if (found.empty() || method) {
        for (const OutlineEntry &e : currentOutline)
            if (e.kind == OutlineKind::Module && !e.name.isEmpty() && e.name[0].isUpper() &&
                !modules.contains(e.name))
                modules << e.name;
    }
    // Asking for the folders may start perl, so it is done only when there are modules to look
    // into and the open documents were not enough.
    if ((found.empty() || method) && !modules.isEmpty()) {
        const std::optional<QStringList> folders = moduleFolders(doc, position);
        if (!folders)
            return;
        for (const QString &module : std::as_const(modules)) {
            const std::optional<QString> file = find_module(module, *folders);
            if (!file || m_set->findByPath(*file))
                continue; // an open file was searched as a document
            const QByteArray text = readText(*file);
            for (long line : sub_lines_in_plain_text(text, sym.name, sym.package))
                found.push_back({nullptr, *file, -1, line,
                                 label(package.isEmpty() ? module : package, name, *file, line)});
        }
    }
    if (found.empty()) {
        notFound(shown);
        return;
    }
    // Clears an earlier message, such as the one about asking perl.
    showStatus(QString());
    chooseAmong(found, position);
}

// Lists the uses of the symbol at the caret, in the current document only, and shows them in the
// results view. The caret does not move until a line there is activated.
void NavigationController::find_occurrences() {
    documents::Document *current = m_set->current();
    const StyledText doc = snapshot(*editor());
    const Symbol sym = symbol_at(doc, editor()->currentPos());
    if (sym.kind == Symbol::None) {
        showStatus(QStringLiteral("光标处没有可以查找引用的名字"));
        return;
    }
    const QString written = QString::fromUtf8(doc.text.mid(sym.start, sym.end - sym.start));
    const std::vector<std::pair<long, long>> uses = occurrences(doc, sym);
    m_results->clearResults();
    const QString where = current && !current->path().isEmpty()
                              ? QDir::toNativeSeparators(current->path())
                              : (current ? current->displayName() : QString());
    QStringList lines{
        QStringLiteral("“%1”在 %2 中的引用：%3 处").arg(written, where).arg(uses.size())};
    // lines and targets must stay equally long and in step. The heading has no target, so it leads
    // nowhere.
    std::vector<std::optional<ResultTarget>> targets{std::nullopt};
    for (const auto &[start, end] : uses) {
        const long line = editor()->lineFromPosition(start);
        const long lineStart = doc.text.lastIndexOf('\n', start - 1) + 1;
        lines << QStringLiteral("  %1: %2").arg(line + 1).arg(lineText(doc.text, start));
        targets.push_back(
            ResultTarget{current ? current->path() : QString(), current, line, start - lineStart});
    }
    m_results->addLines(lines, targets);
    if (m_showResults)
        m_showResults();
    showStatus(QStringLiteral("找到 %1 处引用").arg(uses.size()));
}

// Goes to the document the result came from while it is still open, even if it has no file;
// otherwise it opens the file by its path. With neither, the caret stays.
void NavigationController::openResult(const ResultTarget &target) {
    auto *document = qobject_cast<documents::Document *>(target.document.data());
    record_jump();
    if (document && m_set->contains(document))
        m_set->setCurrent(document);
    else if (target.path.isEmpty() || !m_documents->open_file(target.path))
        return;
    editor::EditorControl *e = editor();
    const long lineStart =
        e->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(std::max(0L, target.line)));
    const long lineEnd =
        e->send(SB::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(std::max(0L, target.line)));
    // The line may have become shorter since the result was made. With a line from 200 to 210 and
    // a column of 15, the caret goes to 210 instead of running into the next line.
    showPosition(std::min(lineStart + target.column, lineEnd));
    e->setFocus();
}

void NavigationController::followCaret() {
    m_outline->selectEntry(entry_at(m_outline->entries(), editor()->currentPos()));
}

// Called by the timer, on a change of document and when the outline tab is chosen. The timer is
// stopped first, since a rebuild still waiting would only repeat this one.
void NavigationController::refresh_outline() {
    m_outlineTimer.stop();
    // Only what the page shows is kept up to date; the page builds it once chosen.
    if (m_leftTabs && m_leftTabs->currentIndex() != kOutlineTab)
        return;
    m_outline->setEntries(build_outline(snapshot(*editor())));
    // New entries come without regard to the caret, so the selection is set again after them.
    followCaret();
}

} // namespace navigation
