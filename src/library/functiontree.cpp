/*
 * Keeps a tree as one flat array in pre-order, where a subtree is an unbroken run that starts at
 * its root and whose length the root stores. Adding or deleting therefore shifts the items behind
 * the change and has to correct ancestor sizes, parent numbers, rows and the table from identity
 * to index. New identities come from the length of that table, so deleting and clearing mark slots
 * as dead but do not shorten it.
 */
#include "library/functiontree.h"

namespace library {

QByteArray FunctionTree::tree_text(int index) const {
    return names_item(index) ? m_nodes[index].text : QByteArray();
}

int FunctionTree::tree_parent(int index) const {
    return names_item(index) ? m_nodes[index].parent : -1;
}

bool FunctionTree::tree_has_children(int index) const {
    return names_item(index) && m_nodes[index].size > 1;
}

int FunctionTree::tree_add(int parent, const QByteArray &text, int picture) {
    if (!names_item(parent))
        parent = -1;
    // The new item goes right behind the parent's run: a parent at 2 with size 3 covers 2 to 4, so
    // the item becomes 5. This has to be read before the loop below raises that size.
    const int pos = parent < 0 ? tree_count() : parent + m_nodes[parent].size;
    for (int a = parent; a >= 0; a = m_nodes[a].parent)
        ++m_nodes[a].size;
    // Items that follow the new one move down; so do parent references to them.
    if (pos < tree_count())
        for (auto it = m_nodes.begin() + pos; it != m_nodes.end(); ++it)
            if (it->parent >= pos)
                ++it->parent;
    // This reference may point into m_nodes, so it must be used before the insert below, which can
    // move the array.
    int &siblings = parent < 0 ? m_topLevelCount : m_nodes[parent].children;
    Node node;
    node.text = text;
    node.parent = parent;
    node.row = siblings++;
    node.image = picture;
    node.selectedImage = picture;
    node.id = static_cast<ItemId>(m_indexOfId.size());
    m_indexOfId.push_back(pos);
    m_nodes.insert(m_nodes.begin() + pos, std::move(node));
    // The new item's slot already holds pos, so only the items behind it need new numbers.
    if (pos + 1 < tree_count())
        renumberFrom(pos + 1);
    return pos;
}

void FunctionTree::tree_delete(int index) {
    if (!names_item(index))
        return;
    const int removed = m_nodes[index].size;
    const int parent = m_nodes[index].parent;
    for (int a = parent; a >= 0; a = m_nodes[a].parent)
        m_nodes[a].size -= removed;
    --(parent < 0 ? m_topLevelCount : m_nodes[parent].children);
    // The identities are read from the nodes, so their slots must be marked before the erase.
    for (int i = index; i < index + removed; ++i)
        m_indexOfId[m_nodes[i].id] = -1;
    m_nodes.erase(m_nodes.begin() + index, m_nodes.begin() + index + removed);
    // No item outside the removed run has its parent inside it, so a number at or above index
    // means a parent that stood behind the run.
    for (auto it = m_nodes.begin() + index; it != m_nodes.end(); ++it)
        if (it->parent >= index)
            it->parent -= removed;
    // The later siblings move up one row.
    const int end = parent < 0 ? tree_count() : parent + m_nodes[parent].size;
    // Stepping by subtree size goes from sibling to sibling and leaves their descendants' rows
    // alone.
    for (int s = index; s < end; s += m_nodes[s].size)
        --m_nodes[s].row;
    renumberFrom(index);
}

void FunctionTree::assign_pre_order(std::vector<PreOrderItem> items) {
    clear();
    m_nodes.resize(items.size());
    m_indexOfId.reserve(m_indexOfId.size() + items.size());
    for (int i = 0; i < tree_count(); ++i) {
        Node &node = m_nodes[static_cast<size_t>(i)];
        const int parent = items[static_cast<size_t>(i)].parent;
        node.text = std::move(items[static_cast<size_t>(i)].text);
        // Requiring parent < i also means that the parent's node is already set up when its
        // children are counted on the next line.
        node.parent = parent >= 0 && parent < i ? parent : -1;
        node.row = (node.parent < 0 ? m_topLevelCount : m_nodes[node.parent].children)++;
        node.id = static_cast<ItemId>(m_indexOfId.size());
        m_indexOfId.push_back(i);
    }
    // A subtree follows its root directly, so each size is complete before it is passed up.
    for (int i = tree_count() - 1; i >= 0; --i)
        if (m_nodes[i].parent >= 0)
            m_nodes[m_nodes[i].parent].size += m_nodes[i].size;
}

void FunctionTree::renumberFrom(int index) {
    for (int i = index; i < tree_count(); ++i)
        m_indexOfId[m_nodes[i].id] = i;
}

void FunctionTree::tree_set_bold(int index) {
    if (names_item(index))
        m_nodes[index].bold = true;
}

void FunctionTree::tree_set_image(int index, int picture) {
    if (names_item(index))
        m_nodes[index].image = picture;
}

bool FunctionTree::isBold(int index) const {
    return names_item(index) && m_nodes[index].bold;
}
int FunctionTree::image(int index) const {
    return names_item(index) ? m_nodes[index].image : 0;
}
int FunctionTree::selectedImage(int index) const {
    return names_item(index) ? m_nodes[index].selectedImage : 0;
}
int FunctionTree::subtreeSize(int index) const {
    return names_item(index) ? m_nodes[index].size : 0;
}

int FunctionTree::childCount(int parent) const {
    if (parent < 0)
        return m_topLevelCount;
    return names_item(parent) ? m_nodes[parent].children : 0;
}

int FunctionTree::childAt(int parent, int row) const {
    if (row < 0 || row >= childCount(parent))
        return -1;
    int child = parent + 1; // the first child, or item 0 for the top level
    // With the parent at 4 and a first child of size 3, row 0 is item 5 and row 1 is item 8.
    for (int r = 0; r < row; ++r)
        child += m_nodes[child].size;
    return child;
}

int FunctionTree::rowOf(int index) const {
    return names_item(index) ? m_nodes[index].row : -1;
}

int FunctionTree::indexOfId(ItemId id) const {
    return id < m_indexOfId.size() ? m_indexOfId[id] : -1;
}

void FunctionTree::clear() {
    // Identities stay used up, so one kept from before never names a new item.
    for (const Node &node : m_nodes)
        m_indexOfId[node.id] = -1;
    m_nodes.clear();
    m_topLevelCount = 0;
}

} // namespace library
