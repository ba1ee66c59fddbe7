#include "library/librarybrowser.h"

#include "library/functiontreeview.h"

namespace library {

FunctionTreeView::FunctionTreeView(QWidget *parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("树型框1"));
    setHeaderHidden(true);
}

LibraryBrowser::LibraryBrowser(FunctionTreeView *, QPlainTextEdit *, editor::EditorControl *,
                               platform::StatusBar *, QObject *parent)
    : QObject(parent) {}

void LibraryBrowser::load_function_library() {}
QByteArray LibraryBrowser::leaf_names() const { return {}; }
void LibraryBrowser::find_function() {}
void LibraryBrowser::insert_sibling_item() {}
void LibraryBrowser::insert_child_item() {}
void LibraryBrowser::delete_item() {}
void LibraryBrowser::save_function_list() {}
void LibraryBrowser::expand_item() {}
void LibraryBrowser::collapse_item() {}

} // namespace library
