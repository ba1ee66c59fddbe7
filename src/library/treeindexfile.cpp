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
// a sequence as two tokens, its start and its end, with its descendants between them; the
// sequence is a randomised balanced tree (a treap) that counts tokens and starts in every subtree.
// Finding the item at an index walks down once; a new last child goes right before its parent's
// end token, found directly, so adding costs O(log n) expected.
class LoadOrder {
public:
    static constexpr int kNone = -1;

    explicit LoadOrder(int items) : m_nodes(2 * static_cast<size_t>(items)) {
        quint64 state = 0x9E3779B97F4A7C15ull;
        for (size_t t = 0; t < m_nodes.size(); ++t) {
            // splitmix64: any fixed sequence of well-spread values will do
            state += 0x9E3779B97F4A7C15ull;
            quint64 z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            m_nodes[t].priority = static_cast<quint32>(z ^ (z >> 31));
            m_nodes[t].starts = isStart(static_cast<int>(t));
        }
    }

    // Adds item (numbered in load order) as the last child of the item at index parent in the
    // current pre-order, or as the last top-level item when parent names no item. Returns the
    // parent's load number, or kNone.
    int add(int item, int parent) {
        const int parentItem = parent >= 0 && parent < m_count ? itemAt(parent) : kNone;
        const int before = parentItem == kNone ? kNone : end(parentItem);
        insertBefore(start(item), before);
        insertBefore(end(item), before);
        ++m_count;
        return parentItem;
    }

    // Load numbers of all items in pre-order.
    std::vector<int> preOrder() const {
        std::vector<int> order;
        order.reserve(static_cast<size_t>(m_count));
        std::vector<int> stack;
        for (int t = m_root; t != kNone || !stack.empty();) {
            for (; t != kNone; t = m_nodes[t].left)
                stack.push_back(t);
            t = stack.back();
            stack.pop_back();
            if (isStart(t))
                order.push_back(t / 2);
            t = m_nodes[t].right;
        }
        return order;
    }

private:
    struct Node {
        int left = kNone, right = kNone, up = kNone;
        int tokens = 1; // tokens in this subtree
        int starts = 0; // start tokens in this subtree
        quint32 priority = 0;
    };

    static int start(int item) { return 2 * item; }
    static int end(int item) { return 2 * item + 1; }
    static int isStart(int t) { return t % 2 == 0; }
    int tokens(int t) const { return t == kNone ? 0 : m_nodes[t].tokens; }
    int starts(int t) const { return t == kNone ? 0 : m_nodes[t].starts; }

    void pull(int t) {
        Node &n = m_nodes[t];
        n.tokens = 1 + tokens(n.left) + tokens(n.right);
        n.starts = isStart(t) + starts(n.left) + starts(n.right);
    }

    int rightmost(int t) const {
        while (m_nodes[t].right != kNone)
            t = m_nodes[t].right;
        return t;
    }

    // Puts token t into the sequence right before token before, or at the end for kNone.
    void insertBefore(int t, int before) {
        if (m_root == kNone) {
            m_root = t;
            return;
        }
        int at;
        if (before == kNone) {
            at = rightmost(m_root);
            m_nodes[at].right = t;
        } else if (m_nodes[before].left == kNone) {
            at = before;
            m_nodes[at].left = t;
        } else {
            at = rightmost(m_nodes[before].left);
            m_nodes[at].right = t;
        }
        m_nodes[t].up = at;
        for (int u = at; u != kNone; u = m_nodes[u].up) {
            ++m_nodes[u].tokens;
            m_nodes[u].starts += isStart(t);
        }
        while (m_nodes[t].up != kNone && m_nodes[t].priority > m_nodes[m_nodes[t].up].priority)
            rotateUp(t);
    }

    // Makes x take its parent's place, keeping the sequence order.
    void rotateUp(int x) {
        const int p = m_nodes[x].up;
        const int g = m_nodes[p].up;
        if (m_nodes[p].left == x) {
            m_nodes[p].left = m_nodes[x].right;
            if (m_nodes[x].right != kNone)
                m_nodes[m_nodes[x].right].up = p;
            m_nodes[x].right = p;
        } else {
            m_nodes[p].right = m_nodes[x].left;
            if (m_nodes[x].left != kNone)
                m_nodes[m_nodes[x].left].up = p;
            m_nodes[x].left = p;
        }
        m_nodes[p].up = x;
        m_nodes[x].up = g;
        if (g == kNone)
            m_root = x;
        else if (m_nodes[g].left == p)
            m_nodes[g].left = x;
        else
            m_nodes[g].right = x;
        pull(p);
        pull(x);
    }

    // The item whose start token is the index-th start in the sequence.
    int itemAt(int index) const {
        int t = m_root;
        while (true) {
            const Node &n = m_nodes[t];
            const int leftStarts = starts(n.left);
            if (index < leftStarts) {
                t = n.left;
            } else if (isStart(t) && index == leftStarts) {
                return t / 2;
            } else {
                index -= leftStarts + isStart(t);
                t = n.right;
            }
        }
    }

    std::vector<Node> m_nodes;
    int m_root = kNone;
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

    // In pre-order every item is appended after its parent's other descendants.
    tree.clear();
    tree.reserve(static_cast<int>(items.size()));
    for (int k : preOrder) {
        const int parent = parentOf[k] == LoadOrder::kNone ? -1 : indexOf[parentOf[k]];
        tree.tree_add(parent, fileToItemText(items[k].text, format.encoding));
    }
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
