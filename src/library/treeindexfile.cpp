#include "library/treeindexfile.h"

#include "library/functiontree.h"
#include "text/encoding.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace library {

namespace {

using text::Encoding;

bool isLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Splits bytes at each separator. In GBK the scan takes one character at a time, so that a
// separator byte that is the trail byte of a double-byte character never splits; in UTF-8 no byte
// of a multi-byte character is ASCII, so every separator byte splits. Pieces between adjacent
// separators count; an empty remainder after the last separator is dropped.
template <typename IsSeparator>
std::vector<QByteArrayView> split(QByteArrayView bytes, Encoding encoding, int separatorLength,
                                  IsSeparator isSeparator) {
    std::vector<QByteArrayView> pieces;
    const char *d = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n;) {
        if (encoding == Encoding::Gbk && isLeadByte(d[i])) {
            i += 2;
        } else if (isSeparator(d, n, i)) {
            pieces.emplace_back(d + start, i - start);
            i += separatorLength;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        pieces.emplace_back(d + start, n - start);
    return pieces;
}

bool isLineEnd(const char *d, qsizetype n, qsizetype i) {
    return d[i] == '\r' && i + 1 < n && d[i + 1] == '\n';
}

std::vector<QByteArrayView> splitFields(QByteArrayView line, Encoding encoding) {
    return split(line, encoding, 1,
                 [](const char *d, qsizetype, qsizetype i) { return d[i] == '#'; });
}

// The ASCII form of the character at field[i] and its length in bytes. Full-width digits, signs
// and the ideographic blank map to ASCII; any other multi-byte character maps to 0.
char asciiForm(QByteArrayView field, qsizetype i, Encoding encoding, int *length) {
    const auto b0 = static_cast<unsigned char>(field[i]);
    *length = 1;
    if (b0 < 0x80)
        return static_cast<char>(b0);
    if (encoding == Encoding::Utf8) {
        *length = std::max(1, text::utf8SequenceLength(field.constData(), field.size(), i));
        if (*length != 3)
            return 0;
        const auto b1 = static_cast<unsigned char>(field[i + 1]);
        const auto b2 = static_cast<unsigned char>(field[i + 2]);
        if (b0 == 0xEF && b1 == 0xBC && b2 >= 0x90 && b2 <= 0x99) // U+FF10..U+FF19
            return static_cast<char>('0' + (b2 - 0x90));
        if (b0 == 0xEF && b1 == 0xBC && b2 == 0x8B)
            return '+';
        if (b0 == 0xEF && b1 == 0xBC && b2 == 0x8D)
            return '-';
        if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) // U+3000
            return ' ';
        return 0;
    }
    if (i + 1 >= field.size())
        return 0;
    *length = 2;
    const auto b1 = static_cast<unsigned char>(field[i + 1]);
    if (b0 == 0xA3 && b1 >= 0xB0 && b1 <= 0xB9)
        return static_cast<char>('0' + (b1 - 0xB0));
    if (b0 == 0xA3 && b1 == 0xAB)
        return '+';
    if (b0 == 0xA3 && b1 == 0xAD)
        return '-';
    if (b0 == 0xA1 && b1 == 0xA1)
        return ' ';
    return 0;
}

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes)
        if (isLeadByte(c))
            return false;
    return true;
}

// Most item texts are ASCII; they need no codec.
QByteArray fileToItemText(QByteArrayView bytes, Encoding encoding) {
    return isAscii(bytes) ? bytes.toByteArray() : text::toDocument(bytes.toByteArray(), encoding);
}

QByteArray itemTextToFile(const QByteArray &utf8, Encoding encoding) {
    return isAscii(utf8) ? utf8 : text::fromDocument(utf8, encoding);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool hasMultiByteCharacter(const QByteArray &bytes) {
    return !isAscii(bytes);
}

// The pre-order of the items loaded so far. A line's parent field names an item by its index in
// this order, and the new item goes right after that item's last descendant. Each item stands in
// a sequence as two tokens, its start and its end, with its descendants between them, so a new
// last child goes right before its parent's end token. The sequence is a B+ tree whose inner
// nodes count the start tokens below each child: finding the item at an index walks down once,
// adding one inserts into a leaf and counts it on the way up, both O(log n). Nodes hold short
// arrays, so the walks touch little memory.
class LoadOrder {
public:
    static constexpr int kNone = -1;

    explicit LoadOrder(int items) : m_leafOf(2 * static_cast<size_t>(items)) {
        m_nodes.reserve(2 * static_cast<size_t>(items) / (kMaxEntries / 2) + 8);
        m_nodes.emplace_back();
    }

    // Adds item (numbered in load order) as the last child of the item at index parent in the
    // current pre-order, or as the last top-level item when parent names no item. Returns the
    // parent's load number, or kNone.
    int add(int item, int parent) {
        const int parentItem = parent >= 0 && parent < m_count ? itemAt(parent) : kNone;
        int leaf = m_root;
        size_t offset;
        if (parentItem == kNone) {
            while (!m_nodes[leaf].leaf)
                leaf = m_nodes[leaf].entries.back();
            offset = m_nodes[leaf].entries.size();
        } else {
            leaf = m_leafOf[end(parentItem)];
            offset = slotOf(leaf, end(parentItem));
        }
        std::vector<int> &tokens = m_nodes[leaf].entries;
        const int pair[] = {start(item), end(item)};
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(offset), pair, pair + 2);
        m_leafOf[start(item)] = m_leafOf[end(item)] = leaf;
        for (int child = leaf, up = m_nodes[leaf].parent; up != kNone;
             child = up, up = m_nodes[up].parent)
            ++m_nodes[up].starts[slotOf(up, child)];
        ++m_count;
        if (tokens.size() > kMaxEntries)
            split(leaf);
        return parentItem;
    }

    // Load numbers of all items in pre-order.
    std::vector<int> preOrder() const {
        std::vector<int> order;
        order.reserve(static_cast<size_t>(m_count));
        appendStarts(m_root, order);
        return order;
    }

private:
    static constexpr size_t kMaxEntries = 64;

    struct Node {
        bool leaf = true;
        int parent = kNone;
        std::vector<int> entries; // a leaf's tokens, or an inner node's children
        std::vector<int> starts;  // start tokens below each child of an inner node
    };

    static int start(int item) { return 2 * item; }
    static int end(int item) { return 2 * item + 1; }
    static bool isStart(int t) { return t % 2 == 0; }

    size_t slotOf(int node, int entry) const {
        const std::vector<int> &entries = m_nodes[node].entries;
        return static_cast<size_t>(std::find(entries.begin(), entries.end(), entry) -
                                   entries.begin());
    }

    // The item whose start token is the index-th start in the sequence.
    int itemAt(int index) const {
        int node = m_root;
        while (!m_nodes[node].leaf) {
            const Node &inner = m_nodes[node];
            size_t i = 0;
            while (index >= inner.starts[i])
                index -= inner.starts[i++];
            node = inner.entries[i];
        }
        for (int t : m_nodes[node].entries)
            if (isStart(t) && index-- == 0)
                return t / 2;
        return kNone; // not reached: the counts cover every start
    }

    // Moves the second half of an overfull node into a new node right after it.
    void split(int node) {
        const int fresh = static_cast<int>(m_nodes.size());
        m_nodes.emplace_back();
        Node &full = m_nodes[node];
        Node &half = m_nodes[fresh];
        const auto middle = static_cast<std::ptrdiff_t>(full.entries.size() / 2);
        half.leaf = full.leaf;
        half.entries.assign(full.entries.begin() + middle, full.entries.end());
        full.entries.resize(static_cast<size_t>(middle));
        int movedStarts = 0;
        if (full.leaf) {
            for (int t : half.entries) {
                m_leafOf[t] = fresh;
                movedStarts += isStart(t);
            }
        } else {
            half.starts.assign(full.starts.begin() + middle, full.starts.end());
            full.starts.resize(static_cast<size_t>(middle));
            for (size_t i = 0; i < half.entries.size(); ++i) {
                m_nodes[half.entries[i]].parent = fresh;
                movedStarts += half.starts[i];
            }
        }
        int up = full.parent;
        if (up == kNone) {
            int kept = 0;
            if (full.leaf)
                for (int t : full.entries)
                    kept += isStart(t);
            else
                for (int n : full.starts)
                    kept += n;
            up = static_cast<int>(m_nodes.size());
            m_nodes.emplace_back();
            Node &root = m_nodes[up];
            root.leaf = false;
            root.entries = {node, fresh};
            root.starts = {kept, movedStarts};
            m_root = up;
            m_nodes[node].parent = m_nodes[fresh].parent = up;
            return;
        }
        half.parent = up;
        const size_t slot = slotOf(up, node);
        Node &parent = m_nodes[up];
        parent.starts[slot] -= movedStarts;
        parent.entries.insert(parent.entries.begin() + static_cast<std::ptrdiff_t>(slot) + 1,
                              fresh);
        parent.starts.insert(parent.starts.begin() + static_cast<std::ptrdiff_t>(slot) + 1,
                             movedStarts);
        if (parent.entries.size() > kMaxEntries)
            split(up);
    }

    void appendStarts(int node, std::vector<int> &order) const {
        const Node &n = m_nodes[node];
        if (!n.leaf) {
            for (int child : n.entries)
                appendStarts(child, order);
            return;
        }
        for (int t : n.entries)
            if (isStart(t))
                order.push_back(t / 2);
    }

    std::vector<Node> m_nodes;
    std::vector<int> m_leafOf; // the leaf holding each token
    int m_root = 0;
    int m_count = 0;
};

} // namespace

namespace {
int parseParentField(QByteArrayView field, Encoding encoding) {
    qsizetype i = 0;
    int len = 0;
    char c = 0;
    while (i < field.size() && isBlank(c = asciiForm(field, i, encoding, &len)))
        i += len;
    bool negative = false;
    if (i < field.size() && (c == '+' || c == '-')) {
        negative = c == '-';
        i += len;
    }
    // Saturates above the int range instead of overflowing: a huge index names no item.
    constexpr long long kBeyondInt = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    while (i < field.size()) {
        c = asciiForm(field, i, encoding, &len);
        if (c < '0' || c > '9')
            break;
        value = std::min(kBeyondInt, value * 10 + (c - '0'));
        i += len;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}
} // namespace

int parse_parent_field(const QByteArray &field, Encoding encoding) {
    return parseParentField(field, encoding);
}

TreeIndexFormat read_tree_index(const QByteArray &fileBytes, FunctionTree &tree) {
    const qsizetype nul = fileBytes.indexOf('\0');
    const QByteArray content = nul < 0 ? fileBytes : fileBytes.left(nul);
    TreeIndexFormat format;
    // Valid UTF-8 with multi-byte characters is UTF-8 saved by mistake; anything else is GBK.
    if (hasMultiByteCharacter(content) && text::isValidUtf8(content))
        format.encoding = Encoding::Utf8;
    const std::vector<QByteArrayView> lines = split(content, format.encoding, 2, isLineEnd);

    struct Item {
        QByteArrayView text; // into content
        int parentField;
    };
    std::vector<Item> items;
    items.reserve(lines.size());
    qsizetype lineBytes = 0;
    for (QByteArrayView line : lines)
        lineBytes += line.size();
    // Every line had its CR LF unless the last one ran to the end of the text.
    const bool lastLineEnded = lineBytes + 2 * qsizetype(lines.size()) == content.size();
    for (const QByteArrayView &line : lines) {
        const std::vector<QByteArrayView> fields = splitFields(line, format.encoding);
        if (fields.size() < 2) {
            // No parent field: no item, but the line stays in the file.
            const bool ended = &line != &lines.back() || lastLineEnded;
            format.keptLines.push_back({static_cast<int>(items.size()), line.toByteArray(), ended});
            continue;
        }
        items.push_back({fields[0], parseParentField(fields[1], format.encoding)});
    }

    // Each parent field counts in the numbering of the items loaded before it.
    LoadOrder order(static_cast<int>(items.size()));
    std::vector<int> parentOf(items.size());
    for (size_t k = 0; k < items.size(); ++k)
        parentOf[k] = order.add(static_cast<int>(k), items[k].parentField);
    const std::vector<int> preOrder = order.preOrder();
    std::vector<int> indexOf(items.size());
    for (size_t i = 0; i < preOrder.size(); ++i)
        indexOf[preOrder[i]] = static_cast<int>(i);

    std::vector<FunctionTree::PreOrderItem> ordered;
    ordered.reserve(preOrder.size());
    for (int k : preOrder)
        ordered.push_back({fileToItemText(items[k].text, format.encoding),
                           parentOf[k] == LoadOrder::kNone ? -1 : indexOf[parentOf[k]]});
    tree.assign_pre_order(std::move(ordered));
    for (int i = 0; i < tree.tree_count(); ++i) {
        if (tree.tree_has_children(i)) {
            tree.tree_set_bold(i);
            tree.tree_set_image(i, FunctionTree::kCategoryPicture);
        } else {
            tree.tree_set_image(i, FunctionTree::kFunctionPicture);
        }
    }
    return format;
}

QByteArray write_tree_index(const FunctionTree &tree, const TreeIndexFormat &format) {
    QByteArray out;
    auto kept = format.keptLines.cbegin();
    auto writeKeptLinesBefore = [&](int item) {
        for (; kept != format.keptLines.cend() && kept->beforeItem <= item; ++kept) {
            out += kept->bytes;
            // A line end is left off only where the file ended without one and still ends.
            const bool endsFile = item >= tree.tree_count() && kept + 1 == format.keptLines.cend();
            if (kept->hadLineEnd || !endsFile)
                out += "\r\n";
        }
    };
    for (int i = 0; i < tree.tree_count(); ++i) {
        writeKeptLinesBefore(i);
        out += itemTextToFile(tree.tree_text(i), format.encoding);
        out += '#';
        out += QByteArray::number(tree.tree_parent(i));
        out += "\r\n";
    }
    writeKeptLinesBefore(tree.tree_count());
    return out;
}
QByteArray leaf_names(const FunctionTree &tree) {
    QByteArray out;
    for (int i = 0; i < tree.tree_count(); ++i)
        if (!tree.tree_has_children(i))
            out += tree.tree_text(i) + ' ';
    return out;
}

} // namespace library
