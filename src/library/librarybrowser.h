#pragma once
// Loading, browsing and editing the function library. Placeholder until the library lands.

#include <QByteArray>
#include <QObject>

class QMenu;
class QPlainTextEdit;
namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}

namespace library {

class FunctionTreeView;

class LibraryBrowser : public QObject {
    Q_OBJECT
public:
    LibraryBrowser(FunctionTreeView *tree, QPlainTextEdit *descriptionBox,
                   editor::EditorControl *editor, platform::StatusBar *status,
                   QObject *parent = nullptr);
    // The menu "函数库", popped up by a right click on an item.
    void setLibraryMenu(QMenu *menu) { m_menu = menu; }

    void load_function_library();
    QByteArray leaf_names() const;

public slots:
    void find_function();
    void insert_sibling_item();
    void insert_child_item();
    void delete_item();
    void save_function_list();
    void expand_item();
    void collapse_item();

private:
    QMenu *m_menu = nullptr;
};

} // namespace library
