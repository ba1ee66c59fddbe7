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
    const int pos = parent < 0 ? tree_count() : parent + m_nodes[parent].size;
    for (int a = parent; a >= 0; a = m_nodes[a].parent)
        ++m_nodes[a].size;
    // Items that follow the new one move down; so do parent references to them.
    if (pos < tree_count())
        for (auto it = m_nodes.begin() + pos; it != m_nodes.end(); ++it)
            if (it->parent >= pos)
                ++it->parent;
    Node node;
    node.text = text;
    node.parent = parent;
    node.image = picture;
    node.selectedImage = picture;
    m_nodes.insert(m_nodes.begin() + pos, std::move(node));
    return pos;
}

void FunctionTree::tree_delete(int index) {
    if (!names_item(index))
        return;
    const int removed = m_nodes[index].size;
    for (int a = m_nodes[index].parent; a >= 0; a = m_nodes[a].parent)
        m_nodes[a].size -= removed;
    m_nodes.erase(m_nodes.begin() + index, m_nodes.begin() + index + removed);
    for (auto it = m_nodes.begin() + index; it != m_nodes.end(); ++it)
        if (it->parent >= index)
            it->parent -= removed;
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

} // namespace library
