#pragma once
// Loading, browsing and editing the function library: the handlers of the function tree's events
// and the commands of the menu "函数库".

#include "library/descriptionsearch.h"
#include "library/functiontree.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QAction;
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

// Where the library's files live: found through platform::data_directories(); without any, the
// tree index file relative to the current directory, the description store beside the program.
inline const QString kTreeIndexPath = QStringLiteral("data/perl.edi");
QString descriptionStorePath();
QString treeIndexPath();

class LibraryBrowser : public QObject {
    Q_OBJECT
public:
    LibraryBrowser(FunctionTreeView *tree, QPlainTextEdit *descriptionBox,
                   editor::EditorControl *editor, platform::StatusBar *status,
                   QObject *parent = nullptr);
    // The menu "函数库", popped up by a right click on an item.
    void setLibraryMenu(QMenu *menu) { m_menu = menu; }

    // The library's commands, for the window's menus and toolbar.
    struct Actions {
        QAction *findFunction, *insertSibling, *insertChild, *deleteItem, *saveFunctionList;
        QAction *expand, *collapse;
    };
    const Actions &actions() const { return m_actions; }

    // Builds the tree from the tree index file and opens the description store. A store file that
    // exists but is not a usable store is reported once, then treated as absent.
    void load_function_library();
    QByteArray leaf_names() const;
    void write_tree_index_file();
    void open_description_store();

    RecordStore &store() { return m_store; }
    // The name of the item the last insert command added, until the next save.
    QString pendingItemName() const { return m_pendingName; }
    // The item whose description the box holds (shown for it, or typed for a new item); -1 when
    // it holds none of an item's, and once that item is deleted. Saving stores the box only there.
    int descriptionOwner() const;

signals:
    // "保存修改后的函数列表" has written the list: names for help may have changed.
    void functionListSaved();

public slots:
    void on_tree_selection_changed(int cause);
    void on_tree_double_click();
    void on_tree_expanding(int index);
    void on_tree_right_click();

    void find_function();
    // Selects the entry named name (exact, else in any ASCII case), expanding its category, and
    // shows it as a click does; false when the library has no such entry.
    bool show_function(const QByteArray &name);
    // For a word the library does not know: the closest names, as links in the description box.
    // False (box untouched) when no name is close.
    bool show_suggestions(const QByteArray &word);
    // The entries that fit query by name or description, best first, as links in the description
    // box, the best one selected in the tree when selectBest; false (box untouched) when none fits.
    bool show_search_results(const QString &query, bool selectBest = true);
    // The index behind both, built on first use and again once the library has changed.
    const DescriptionSearch &description_search();

    void insert_sibling_item();
    void insert_child_item();
    void delete_item();
    void save_function_list();
    void expand_item();
    void collapse_item();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    // Fills the box with lines of HTML; the box then holds no item's description.
    void showLinks(const QStringList &htmlLines);
    // The first item named name, exactly or else in any ASCII case; -1 for none.
    int item_named(const QByteArray &name) const;
    enum class InsertKind { Sibling, Child };
    void insert_item(InsertKind kind);
    // Fills the box with the description of the current record; owner is the item it belongs to
    // (-1 for none) and heading the line put before it.
    void showDescription(int owner, const QString &heading);
    void setDescriptionOwner(int item, const QString &heading = QString());
    // The description box's content as stored: CR LF lines, UTF-8, without the heading line that
    // selecting the owner put there.
    QByteArray descriptionToStore() const;
    // For "查找函数": the record named typed, else the one named like the item found, else the
    // first whose name equals typed without regard to ASCII case. Leaves the cursor on it.
    bool findDescriptionFor(const QByteArray &typed, int foundItem);
    // False when the description was not stored (reported).
    bool saveDescription(int owner);
    // Makes the store where it is looked for when there is none yet; false (reported) on failure.
    bool ensureDescriptionStore();
    void reportStoreFailure(const QString &path, const QString &reason);
    // Before the first write: moves the store to the user's copy when the one open is installed.
    bool useWritableStore();

    FunctionTreeView *m_tree;
    QPlainTextEdit *m_descriptionBox;
    editor::EditorControl *m_editor;
    platform::StatusBar *m_status;
    QMenu *m_menu = nullptr;
    RecordStore m_store;
    TreeIndexFormat m_treeFormat; // the tree file's encoding and kept lines, to write it back alike
    QString m_pendingName;
    FunctionTree::ItemId m_pendingItem = FunctionTree::kNoItemId;
    FunctionTree::ItemId m_boxOwner = FunctionTree::kNoItemId;
    Actions m_actions{};
    QString m_heading; // the heading line showing the owner's description put there, "" for none
    DescriptionSearch m_search;
    // What m_search was built from; a change of store, records or tree builds it again.
    struct SearchSource {
        QString storePath;
        int records = -1;
        int items = -1;
        bool operator==(const SearchSource &) const = default;
    } m_searchSource;
};

} // namespace library
