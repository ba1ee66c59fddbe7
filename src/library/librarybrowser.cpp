#include "library/librarybrowser.h"

#include "editor/editorcontrol.h"
#include "library/descriptionstore.h"
#include "library/functiontreeview.h"
#include "library/treeindexfile.h"
#include "platform/filewrite.h"
#include "platform/statusbar.h"
#include "platform/toolkit.h"
#include "text/encoding.h"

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

// What the tree index file cannot hold in a name: its field separator and its line breaks.
bool isStorableName(const QString &name) {
    return !name.contains(QLatin1Char('#')) && !name.contains(QLatin1Char('\r')) &&
           !name.contains(QLatin1Char('\n'));
}

} // namespace

QString descriptionStorePath() {
    return platform::program_directory() + QStringLiteral("/data/perl.edb");
}

LibraryBrowser::LibraryBrowser(FunctionTreeView *tree, QPlainTextEdit *descriptionBox,
                               editor::EditorControl *editor, platform::StatusBar *status,
                               QObject *parent)
    : QObject(parent), m_tree(tree), m_descriptionBox(descriptionBox), m_editor(editor),
      m_status(status) {
    connect(m_tree, &FunctionTreeView::selectionChanged, this,
            &LibraryBrowser::on_tree_selection_changed);
    connect(m_tree, &FunctionTreeView::doubleClicked, this, &LibraryBrowser::on_tree_double_click);
    connect(m_tree, &FunctionTreeView::itemExpanding, this, &LibraryBrowser::on_tree_expanding);
    connect(m_tree, &FunctionTreeView::rightClicked, this, &LibraryBrowser::on_tree_right_click);
}

void LibraryBrowser::load_function_library() {
    QFile file(kTreeIndexPath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    FunctionTree tree;
    m_treeFormat = read_tree_index(bytes, tree);
    m_tree->setModel(std::move(tree));
    open_description_store();
}

QByteArray LibraryBrowser::leaf_names() const {
    return library::leaf_names(m_tree->model());
}

void LibraryBrowser::write_tree_index_file() {
    const QByteArray bytes = write_tree_index(m_tree->model(), m_treeFormat);
    // Written whole to a new file that replaces the old one only when complete.
    QString reason;
    if (platform::write_whole_file(kTreeIndexPath, bytes, &reason))
        return;
    platform::message_box(QStringLiteral("函数列表未能保存到文件 %1：\r\n%2")
                              .arg(QFileInfo(kTreeIndexPath).absoluteFilePath(), reason),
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

void LibraryBrowser::showDescription(const QString &text, const QString &heading) {
    m_descriptionBox->setPlainText(heading + text);
    m_heading = heading;
}

void LibraryBrowser::on_tree_selection_changed(int cause) {
    const QByteArray name = m_tree->tree_text(m_tree->current_item());
    if (cause != FunctionTreeView::LeftClick)
        return;
    m_status->set_status(1, QStringLiteral("当前函数：") + QString::fromUtf8(name));
    if (lookup_description(m_store, name))
        showDescription(toBoxText(m_store.store_read(RecordStore::kDescriptionField)),
                        QString::fromUtf8(name) + QLatin1Char('\n'));
}

void LibraryBrowser::on_tree_double_click() {
    on_tree_selection_changed(FunctionTreeView::LeftClick);
    m_editor->addText(m_tree->tree_text(m_tree->current_item()) + "()");
}

void LibraryBrowser::on_tree_expanding(int index) {
    m_tree->set_current_item(index);
}

void LibraryBrowser::on_tree_right_click() {
    if (m_menu)
        platform::popup_menu(m_tree->window(), m_menu);
}

void LibraryBrowser::find_function() {
    const std::optional<QString> entered =
        platform::input_box(QStringLiteral("请输入您要查找的函数："), QStringLiteral("查找函数："));
    if (!entered)
        return;
    const QByteArray key = text::asciiLower(entered->toUtf8());
    for (int i = 0; i < m_tree->tree_count(); ++i) {
        if (text::asciiLower(m_tree->tree_text(i)) == key) {
            m_tree->tree_expand(m_tree->tree_parent(i));
            m_tree->set_current_item(i);
            break;
        }
    }
    if (lookup_description(m_store, key))
        showDescription(toBoxText(m_store.store_read(RecordStore::kDescriptionField)), QString());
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
    if (kind == InsertKind::Sibling) {
        m_tree->tree_add(m_tree->tree_parent(current), entered->toUtf8(),
                         FunctionTree::kFunctionPicture);
    } else {
        m_tree->tree_set_bold(current);
        m_tree->tree_add(current, entered->toUtf8(), FunctionTree::kFunctionPicture);
    }
    platform::message_box(QStringLiteral("请在下面编辑框内完善该函数的使用说明，然后利用‘函数库-"
                                         "保存修改后的函数列表’进行保存，感谢您的补充！"),
                          Buttons::Ok, Icon::None, QStringLiteral("函数使用说明："));
    platform::set_focus(m_descriptionBox);
    m_pendingName = *entered;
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

void LibraryBrowser::reportStoreFailure() {
    platform::message_box(QStringLiteral("函数说明未能保存到 %1：\r\n%2")
                              .arg(QDir::toNativeSeparators(m_store.path()), m_store.lastError()),
                          Buttons::Ok, Icon::Error, kSaveCaption);
}

void LibraryBrowser::save_function_list() {
    write_tree_index_file();
    if (m_store.isOpen()) {
        const QByteArray description = descriptionToStore();
        if (!m_pendingName.isEmpty()) {
            if (!add_description(m_store, m_pendingName.toUtf8(), description)) {
                reportStoreFailure();
                return; // the new item's name stays pending, so saving again retries it
            }
        } else if (m_tree->current_item() >= 0) {
            const QByteArray name = m_tree->tree_text(m_tree->current_item());
            if (update_description(m_store, name, description) == UpdateResult::Failed)
                reportStoreFailure();
        }
    }
    m_pendingName.clear();
}

} // namespace library
