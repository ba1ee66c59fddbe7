#include "library/librarybrowser.h"

#include "editor/editorcontrol.h"
#include "library/descriptionstore.h"
#include "library/functiontreeview.h"
#include "library/treeindexfile.h"
#include "platform/datapaths.h"
#include "platform/filewrite.h"
#include "platform/statusbar.h"
#include "platform/toolkit.h"
#include "text/encoding.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace library {

using platform::Buttons;
using platform::Icon;

namespace {

const QString kSaveCaption = QStringLiteral("保存函数列表：");

// The box keeps lines apart with "\n"; the store and the tree index file use CR LF.
QString toBoxText(const QByteArray &storedUtf8) {
    QString text = QString::fromUtf8(storedUtf8);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QByteArray fromBoxText(QString text) {
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toUtf8();
}

// What a double click inserts for an item whose description has a line "插入：TEMPLATE": the
// template instead of the name and "()". A single "|" in it marks where the caret goes and is not
// inserted (q/|/ leaves the caret between the slashes); a template with no bar, or with more than
// one (the operator ||), is inserted as written with the caret after it.
struct Insertion {
    QByteArray text;
    qsizetype caret; // byte offset into text
};

std::optional<Insertion> insertionTemplate(const QByteArray &storedDescription) {
    static const QString kField = QStringLiteral("插入：");
    static const QString kFieldAsciiColon = QStringLiteral("插入:");
    const QStringList lines = QString::fromUtf8(storedDescription).split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        QString templ;
        if (line.startsWith(kField))
            templ = line.mid(kField.size()).trimmed();
        else if (line.startsWith(kFieldAsciiColon))
            templ = line.mid(kFieldAsciiColon.size()).trimmed();
        else
            continue;
        if (templ.isEmpty())
            return std::nullopt;
        const qsizetype bar = templ.indexOf(QLatin1Char('|'));
        if (bar >= 0 && templ.count(QLatin1Char('|')) == 1 && templ.size() > 1) {
            const QByteArray before = templ.left(bar).toUtf8();
            return Insertion{before + templ.mid(bar + 1).toUtf8(), before.size()};
        }
        const QByteArray text = templ.toUtf8();
        return Insertion{text, text.size()};
    }
    return std::nullopt;
}

// What the tree index file cannot hold in a name: its field separator and its line breaks.
bool isStorableName(const QString &name) {
    return !name.contains(QLatin1Char('#')) && !name.contains(QLatin1Char('\r')) &&
           !name.contains(QLatin1Char('\n'));
}

} // namespace

QString descriptionStorePath() {
    const QString found = platform::find_data_file(QStringLiteral("perl.edb"));
    return found.isEmpty() ? platform::program_directory() + QStringLiteral("/data/perl.edb")
                           : found;
}

QString treeIndexPath() {
    const QString found = platform::find_data_file(QStringLiteral("perl.edi"));
    return found.isEmpty() ? kTreeIndexPath : found;
}

LibraryBrowser::LibraryBrowser(FunctionTreeView *tree, QPlainTextEdit *descriptionBox,
                               editor::EditorControl *editor, platform::StatusBar *status,
                               QObject *parent)
    : QObject(parent), m_tree(tree), m_descriptionBox(descriptionBox), m_editor(editor),
      m_status(status) {
    connect(m_tree, &FunctionTreeView::treeSelectionChanged, this,
            &LibraryBrowser::on_tree_selection_changed);
    connect(m_tree, &FunctionTreeView::treeDoubleClicked, this,
            &LibraryBrowser::on_tree_double_click);
    connect(m_tree, &FunctionTreeView::itemExpanding, this, &LibraryBrowser::on_tree_expanding);
    connect(m_tree, &FunctionTreeView::rightClicked, this, &LibraryBrowser::on_tree_right_click);
    // Result lists in the box link to their entries.
    m_descriptionBox->viewport()->installEventFilter(this);
    m_descriptionBox->viewport()->setMouseTracking(true);
    createActions();
}

void LibraryBrowser::createActions() {
    auto make = [this](const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    Actions &a = m_actions;
    a.findFunction = make(QStringLiteral("查找函数"), &LibraryBrowser::find_function);
    a.insertSibling = make(QStringLiteral("插入平级项目"), &LibraryBrowser::insert_sibling_item);
    a.insertChild = make(QStringLiteral("插入子项目"), &LibraryBrowser::insert_child_item);
    a.deleteItem = make(QStringLiteral("删除该项目"), &LibraryBrowser::delete_item);
    a.saveFunctionList = make(QStringLiteral("保存修改后的函数列表"), [this] {
        save_function_list();
        emit functionListSaved();
    });
    a.expand = make(QStringLiteral("扩展"), &LibraryBrowser::expand_item);
    a.collapse = make(QStringLiteral("收缩"), &LibraryBrowser::collapse_item);
}

void LibraryBrowser::load_function_library() {
    QFile file(treeIndexPath());
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    FunctionTree tree;
    m_treeFormat = read_tree_index(bytes, tree);
    m_tree->loadTree(std::move(tree));
    setDescriptionOwner(-1);
    open_description_store();
}

QByteArray LibraryBrowser::leaf_names() const {
    return library::leaf_names(m_tree->functionTree());
}

void LibraryBrowser::write_tree_index_file() {
    // An installed list is not written over: the user's copy takes the change.
    QString why;
    const QString path = platform::writable_data_file(QFileInfo(kTreeIndexPath).fileName(), &why);
    const QString target = path.isEmpty() ? kTreeIndexPath : path;
    const QByteArray bytes = write_tree_index(m_tree->functionTree(), m_treeFormat);
    // Written whole to a new file that replaces the old one only when complete.
    QString reason;
    if (platform::write_whole_file(target, bytes, &reason))
        return;
    platform::message_box(
        QStringLiteral("函数列表未能保存到文件 %1：\r\n%2")
            .arg(QFileInfo(target).absoluteFilePath(), why.isEmpty() ? reason : why),
        Buttons::Ok, Icon::Error, kSaveCaption);
}

void LibraryBrowser::open_description_store() {
    const QString path = descriptionStorePath();
    // A missing store is normal (no descriptions); one that is there but unusable is not.
    if (m_store.store_open(path) || !QFileInfo::exists(path))
        return;
    platform::message_box(
        QStringLiteral("函数说明库 %1 无法使用，本次运行不显示也不保存函数说明。\r\n原因：%2")
            .arg(QDir::toNativeSeparators(path), m_store.lastError()),
        Buttons::Ok, Icon::Error, QStringLiteral("函数库："));
}

int LibraryBrowser::descriptionOwner() const {
    return m_tree->functionTree().indexOfId(m_boxOwner);
}

void LibraryBrowser::setDescriptionOwner(int item, const QString &heading) {
    m_boxOwner = m_tree->functionTree().idOf(item);
    m_heading = m_boxOwner == FunctionTree::kNoItemId ? QString() : heading;
}

void LibraryBrowser::showDescription(int owner, const QString &heading) {
    m_descriptionBox->setPlainText(heading +
                                   toBoxText(m_store.store_read(RecordStore::kDescriptionField)));
    setDescriptionOwner(owner, heading);
}

void LibraryBrowser::on_tree_selection_changed(int cause) {
    const int current = m_tree->current_item();
    const QByteArray name = m_tree->tree_text(current);
    if (cause != FunctionTreeView::LeftClick)
        return;
    m_status->set_status(1, QStringLiteral("当前函数：") + QString::fromUtf8(name));
    if (lookup_description(m_store, name))
        showDescription(current, QString::fromUtf8(name) + QLatin1Char('\n'));
}

void LibraryBrowser::on_tree_double_click() {
    on_tree_selection_changed(FunctionTreeView::LeftClick);
    const QByteArray name = m_tree->tree_text(m_tree->current_item());
    std::optional<Insertion> insertion;
    if (m_tree->current_item() >= 0 && lookup_description(m_store, name))
        insertion = insertionTemplate(m_store.store_read(RecordStore::kDescriptionField));
    if (!insertion) {
        m_editor->addText(name + "()");
        return;
    }
    const long start = m_editor->currentPos();
    m_editor->addText(insertion->text);
    m_editor->send(QsciScintillaBase::SCI_GOTOPOS,
                   static_cast<unsigned long>(start + insertion->caret));
}

void LibraryBrowser::on_tree_expanding(int index) {
    m_tree->set_current_item(index);
}

void LibraryBrowser::on_tree_right_click() {
    if (m_menu)
        platform::popup_menu(m_tree->window(), m_menu);
}

bool LibraryBrowser::findDescriptionFor(const QByteArray &typed, int foundItem) {
    if (lookup_description(m_store, typed))
        return true;
    if (foundItem >= 0 && lookup_description(m_store, m_tree->tree_text(foundItem)))
        return true;
    const QByteArray key = text::asciiLower(typed);
    m_store.store_first();
    return m_store.store_find(
        [&] { return text::asciiLower(m_store.store_read(RecordStore::kNameField)) == key; });
}

int LibraryBrowser::item_named(const QByteArray &name) const {
    // Names such as Dumper or __FILE__ hold capitals: the exact name first, then any ASCII case.
    for (int i = 0; i < m_tree->tree_count(); ++i)
        if (m_tree->tree_text(i) == name)
            return i;
    const QByteArray key = text::asciiLower(name);
    for (int i = 0; i < m_tree->tree_count(); ++i)
        if (text::asciiLower(m_tree->tree_text(i)) == key)
            return i;
    return -1;
}

bool LibraryBrowser::show_function(const QByteArray &name) {
    const int found = item_named(name);
    if (found < 0)
        return false;
    m_tree->tree_expand(m_tree->tree_parent(found));
    m_tree->set_current_item(found);
    m_tree->scrollTo(m_tree->currentIndex());
    // As a click on the item does: the status and the description.
    on_tree_selection_changed(FunctionTreeView::LeftClick);
    return true;
}

void LibraryBrowser::find_function() {
    const std::optional<QString> entered =
        platform::input_box(QStringLiteral("请输入您要查找的函数："), QStringLiteral("查找函数："));
    if (!entered)
        return;
    const QByteArray typed = entered->toUtf8();
    const int found = item_named(typed);
    if (found >= 0) {
        m_tree->tree_expand(m_tree->tree_parent(found));
        m_tree->set_current_item(found);
    }
    if (findDescriptionFor(typed, found)) {
        const QByteArray recordName = m_store.store_read(RecordStore::kNameField);
        showDescription(found >= 0 && m_tree->tree_text(found) == recordName ? found : -1,
                        QString());
        return;
    }
    // No entry of that name (a category is none): what the user means, by name or description.
    // A category found by name stays selected.
    const bool category = found >= 0 && m_tree->tree_has_children(found);
    if (found >= 0 && !category)
        return;
    if (!show_search_results(*entered, !category) && !category)
        m_status->set_status(0, QStringLiteral("状态：函数库中没有与“%1”有关的函数")
                                    .arg(entered->simplified().left(40)));
}

void LibraryBrowser::insert_sibling_item() {
    insert_item(InsertKind::Sibling);
}
void LibraryBrowser::insert_child_item() {
    insert_item(InsertKind::Child);
}

void LibraryBrowser::insert_item(InsertKind kind) {
    const QString title = QStringLiteral("新项目：");
    const std::optional<QString> entered =
        platform::input_box(QStringLiteral("请输入你要输入的函数名称："), title);
    if (!entered)
        return;
    if (!isStorableName(*entered)) {
        platform::message_box(
            QStringLiteral("函数名称不能包含“#”、回车或换行符，函数列表文件无法保存这样的名称。"),
            Buttons::Ok, Icon::Error, title);
        return;
    }
    const int current = m_tree->current_item();
    int added;
    if (kind == InsertKind::Sibling) {
        added = m_tree->tree_add(m_tree->tree_parent(current), entered->toUtf8(),
                                 FunctionTree::kFunctionPicture);
    } else {
        m_tree->tree_set_bold(current);
        added = m_tree->tree_add(current, entered->toUtf8(), FunctionTree::kFunctionPicture);
    }
    platform::message_box(QStringLiteral("请在下面编辑框内完善该函数的使用说明，然后利用‘函数库-"
                                         "保存修改后的函数列表’进行保存，感谢您的补充！"),
                          Buttons::Ok, Icon::None, QStringLiteral("函数使用说明："));
    platform::set_focus(m_descriptionBox);
    // What the user types now is the new item's description, whatever the box still shows.
    setDescriptionOwner(added);
    m_pendingName = *entered;
    m_pendingItem = m_tree->functionTree().idOf(added);
}

void LibraryBrowser::delete_item() {
    const int current = m_tree->current_item();
    if (m_tree->tree_has_children(current)) {
        platform::message_box(QStringLiteral("该项目有子项目存在，不能删除！"), Buttons::Ok,
                              Icon::Error, QStringLiteral("删除项目："));
        return;
    }
    m_tree->tree_delete(current);
}

void LibraryBrowser::expand_item() {
    m_tree->tree_expand(m_tree->current_item());
}
void LibraryBrowser::collapse_item() {
    m_tree->tree_collapse(m_tree->current_item());
}

QByteArray LibraryBrowser::descriptionToStore() const {
    QString text = m_descriptionBox->toPlainText();
    if (!m_heading.isEmpty() && text.startsWith(m_heading))
        text.remove(0, m_heading.size());
    return fromBoxText(text);
}

bool LibraryBrowser::useWritableStore() {
    // The open store is used where it is, unless it is an installed one.
    if (!platform::is_installed_file(m_store.path()) && QFileInfo(m_store.path()).isWritable())
        return true;
    QString why;
    const QString path = platform::writable_data_file(QFileInfo(m_store.path()).fileName(), &why);
    if (path == m_store.path())
        return true;
    // First change to an installed store: the edits go to the user's copy from now on.
    if (!path.isEmpty() && m_store.store_open(path))
        return true;
    reportStoreFailure(path.isEmpty() ? m_store.path() : path,
                       why.isEmpty() ? m_store.lastError() : why);
    return false;
}

void LibraryBrowser::reportStoreFailure(const QString &path, const QString &reason) {
    platform::message_box(
        QStringLiteral("函数说明未能保存到 %1：\r\n%2").arg(QDir::toNativeSeparators(path), reason),
        Buttons::Ok, Icon::Error, kSaveCaption);
}

bool LibraryBrowser::ensureDescriptionStore() {
    if (m_store.isOpen())
        return true;
    const QString path = descriptionStorePath();
    const QString folder = QFileInfo(path).absolutePath();
    QString reason;
    if (!QDir().mkpath(folder)) {
        reportStoreFailure(
            path, QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    if (!RecordStore::create(path, &reason) || !m_store.store_open(path)) {
        reportStoreFailure(path, reason.isEmpty() ? m_store.lastError() : reason);
        return false;
    }
    m_status->set_status(
        0, QStringLiteral("状态：函数说明库不存在，已新建 %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool LibraryBrowser::saveDescription(int owner) {
    if (!ensureDescriptionStore() || !useWritableStore())
        return false;
    const QByteArray name = m_tree->tree_text(owner);
    const QByteArray description = descriptionToStore();
    const bool ok = m_tree->functionTree().idOf(owner) == m_pendingItem
                        ? add_description(m_store, name, description)
                        : update_description(m_store, name, description) != UpdateResult::Failed;
    if (!ok)
        reportStoreFailure(m_store.path(), m_store.lastError());
    m_searchSource = {}; // a description may have changed in place
    return ok;
}

void LibraryBrowser::save_function_list() {
    write_tree_index_file();
    // The box is stored only under the item it belongs to; holding no item's text, it stores none.
    const int owner = descriptionOwner();
    if (owner >= 0 && !saveDescription(owner))
        return; // a new item's name stays pending, so saving again retries it
    m_pendingName.clear();
    m_pendingItem = FunctionTree::kNoItemId;
}

} // namespace library
