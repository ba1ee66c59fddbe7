#pragma once
// The function library's structure without widgets: items in pre-order, addressed by item index.
// Every structural change keeps the numbering current; a whole tree is taken in linear time.

#include <QByteArray>
#include <QtGlobal>
#include <vector>

namespace library {

class FunctionTree {
public:
    // Picture numbers of the tree's picture list.
    static constexpr int kCategoryPicture = 0;
    static constexpr int kFunctionPicture = 1;
    // An item's identity: unlike its index it survives inserts and deletes elsewhere, and it is
    // never given to another item.
    using ItemId = quint32;
    static constexpr ItemId kNoItemId = 0;

    int tree_count() const { return static_cast<int>(m_nodes.size()); }
    bool names_item(int index) const { return index >= 0 && index < tree_count(); }

    // Texts are UTF-8 (bytes that were not valid GBK in the file travel through raw).
    QByteArray tree_text(int index) const;
    // -1 for a top-level item and for an index that names no item.
    int tree_parent(int index) const;
    bool tree_has_children(int index) const;
    // Appends as the last child of parent, or as the last top-level item when parent names no
    // item. Returns the new item's index.
    int tree_add(int parent, const QByteArray &text, int picture = 0);
    // Removes the item with all of its descendants.
    void tree_delete(int index);
    void tree_set_bold(int index);
    // Sets the normal picture; the selected picture stays.
    void tree_set_image(int index, int picture);

    bool isBold(int index) const;
    int image(int index) const;
    int selectedImage(int index) const;
    // Number of items in the subtree rooted at index (itself included); 0 for no item.
    int subtreeSize(int index) const;

    // Children of parent (-1: the top level) in the order they were added.
    int childCount(int parent) const;
    // The index of parent's child number row, -1 when there is none. Walks the earlier siblings.
    int childAt(int parent, int row) const;
    // Position of the item among its parent's children; -1 for no item.
    int rowOf(int index) const;

    ItemId idOf(int index) const { return names_item(index) ? m_nodes[index].id : kNoItemId; }
    // The current index of the item with that identity, -1 once it is deleted.
    int indexOfId(ItemId id) const;

    void clear();

    // An item of a whole tree given at once: its text and the index of its parent, which comes
    // before it (-1 for a top-level item).
    struct PreOrderItem {
        QByteArray text;
        int parent = -1;
    };
    // Replaces every item with items, which are in pre-order, in time linear in their number:
    // adding them one by one would walk the ancestors of each. An item whose parent does not come
    // before it becomes a top-level item.
    void assign_pre_order(std::vector<PreOrderItem> items);

private:
    struct Node {
        QByteArray text;
        int parent = -1;
        int size = 1; // this item and its descendants, which directly follow it
        int children = 0;
        int row = 0;
        int image = 0;
        int selectedImage = 0;
        bool bold = false;
        ItemId id = kNoItemId;
    };
    // Keeps m_indexOfId right for the items from index on.
    void renumberFrom(int index);

    std::vector<Node> m_nodes;
    int m_topLevelCount = 0;
    // Current index by identity (slot 0 unused); -1 for deleted items.
    std::vector<int> m_indexOfId{-1};
};

} // namespace library
