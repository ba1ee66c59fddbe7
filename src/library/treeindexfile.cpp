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
std::vector<QByteArray> split(const QByteArray &bytes, Encoding encoding, int separatorLength,
                              IsSeparator isSeparator) {
    std::vector<QByteArray> pieces;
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

std::vector<QByteArray> splitFields(const QByteArray &line, Encoding encoding) {
    return split(line, encoding, 1,
                 [](const char *d, qsizetype, qsizetype i) { return d[i] == '#'; });
}

// The ASCII form of the character at field[i] and its length in bytes. Full-width digits, signs
// and the ideographic blank map to ASCII; any other multi-byte character maps to 0.
char asciiForm(const QByteArray &field, qsizetype i, Encoding encoding, int *length) {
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

bool isAscii(const QByteArray &bytes) {
    for (char c : bytes)
        if (isLeadByte(c))
            return false;
    return true;
}

// Most item texts are ASCII; they need no codec.
QByteArray fileToItemText(const QByteArray &bytes, Encoding encoding) {
    return isAscii(bytes) ? bytes : text::toDocument(bytes, encoding);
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
// sequence is a randomised balanced tree (a treap) counting tokens and starts in every subtree,
// so finding the item at an index and placing a new last child both cost O(log n).
class LoadOrder {
public:
    explicit LoadOrder(int items) {
        const size_t tokens = 2 * static_cast<size_t>(items);
        m_left.assign(tokens, kNone);
        m_right.assign(tokens, kNone);
        m_up.assign(tokens, kNone);
        m_tokens.assign(tokens, 1);
        m_starts.assign(tokens, 0);
        m_priority.resize(tokens);
        quint64 state = 0x9E3779B97F4A7C15ull;
        for (auto &p : m_priority) { // splitmix64: any fixed sequence of spread values will do
            state += 0x9E3779B97F4A7C15ull;
            quint64 z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            p = static_cast<quint32>(z ^ (z >> 31));
        }
        for (size_t t = 0; t < tokens; t += 2)
            m_starts[t] = 1;
    }

    // Adds item (numbered in load order) as the last child of the item at index parent in the
    // current pre-order, or as the last top-level item when parent names no item.
    // Returns the parent's load number, or kNone.
    int add(int item, int parent) {
        const int pair = merge(start(item), end(item));
        if (parent < 0 || parent >= m_count) {
            m_root = merge(m_root, pair);
            ++m_count;
            return kNone;
        }
        const int parentItem = itemAt(parent);
        int before = kNone, after = kNone;
        splitAt(m_root, rankOf(end(parentItem)), &before, &after);
        m_root = merge(merge(before, pair), after);
        m_up[m_root] = kNone;
        ++m_count;
        return parentItem;
    }

    // Load numbers of all items in pre-order.
    std::vector<int> preOrder() const {
        std::vector<int> order;
        order.reserve(static_cast<size_t>(m_count));
        std::vector<int> stack;
        for (int t = m_root; t != kNone || !stack.empty();) {
            for (; t != kNone; t = m_left[t])
                stack.push_back(t);
            t = stack.back();
            stack.pop_back();
            if (t % 2 == 0)
                order.push_back(t / 2);
            t = m_right[t];
        }
        return order;
    }

    static constexpr int kNone = -1;

private:
    static int start(int item) { return 2 * item; }
    static int end(int item) { return 2 * item + 1; }
    int tokens(int t) const { return t == kNone ? 0 : m_tokens[t]; }
    int starts(int t) const { return t == kNone ? 0 : m_starts[t]; }

    void pull(int t) {
        m_tokens[t] = 1 + tokens(m_left[t]) + tokens(m_right[t]);
        m_starts[t] = (t % 2 == 0) + starts(m_left[t]) + starts(m_right[t]);
        if (m_left[t] != kNone)
            m_up[m_left[t]] = t;
        if (m_right[t] != kNone)
            m_up[m_right[t]] = t;
    }

    int merge(int a, int b) {
        if (a == kNone || b == kNone)
            return a == kNone ? b : a;
        if (m_priority[a] > m_priority[b]) {
            m_right[a] = merge(m_right[a], b);
            pull(a);
            m_up[a] = kNone;
            return a;
        }
        m_left[b] = merge(a, m_left[b]);
        pull(b);
        m_up[b] = kNone;
        return b;
    }

    // The first count tokens of t go to *before, the rest to *after.
    void splitAt(int t, int count, int *before, int *after) {
        if (t == kNone) {
            *before = *after = kNone;
            return;
        }
        if (tokens(m_left[t]) < count) {
            splitAt(m_right[t], count - tokens(m_left[t]) - 1, &m_right[t], after);
            *before = t;
        } else {
            splitAt(m_left[t], count, before, &m_left[t]);
            *after = t;
        }
        pull(t);
        m_up[t] = kNone;
    }

    // Number of tokens before t in the sequence.
    int rankOf(int t) const {
        int rank = tokens(m_left[t]);
        for (int child = t, up = m_up[t]; up != kNone; child = up, up = m_up[up])
            if (m_right[up] == child)
                rank += tokens(m_left[up]) + 1;
        return rank;
    }

    // The item whose start token is the index-th start in the sequence.
    int itemAt(int index) const {
        int t = m_root;
        while (true) {
            const int leftStarts = starts(m_left[t]);
            const int self = t % 2 == 0;
            if (index < leftStarts) {
                t = m_left[t];
            } else if (self && index == leftStarts) {
                return t / 2;
            } else {
                index -= leftStarts + self;
                t = m_right[t];
            }
        }
    }

    std::vector<int> m_left, m_right, m_up, m_tokens, m_starts;
    std::vector<quint32> m_priority;
    int m_root = kNone;
    int m_count = 0;
};

} // namespace

int parse_parent_field(const QByteArray &field, Encoding encoding) {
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

TreeIndexFormat read_tree_index(const QByteArray &fileBytes, FunctionTree &tree) {
    const qsizetype nul = fileBytes.indexOf('\0');
    const QByteArray content = nul < 0 ? fileBytes : fileBytes.left(nul);
    TreeIndexFormat format;
    // Valid UTF-8 with multi-byte characters is UTF-8 saved by mistake; anything else is GBK.
    if (hasMultiByteCharacter(content) && text::isValidUtf8(content))
        format.encoding = Encoding::Utf8;
    const std::vector<QByteArray> lines = split(content, format.encoding, 2, isLineEnd);

    struct Item {
        QByteArray text;
        int parentField;
    };
    std::vector<Item> items;
    items.reserve(lines.size());
    qsizetype lineBytes = 0;
    for (const QByteArray &line : lines)
        lineBytes += line.size();
    // Every line had its CR LF unless the last one ran to the end of the text.
    const bool lastLineEnded = lineBytes + 2 * qsizetype(lines.size()) == content.size();
    for (const QByteArray &line : lines) {
        const std::vector<QByteArray> fields = splitFields(line, format.encoding);
        if (fields.size() < 2) {
            // No parent field: no item, but the line stays in the file.
            const bool ended = &line != &lines.back() || lastLineEnded;
            format.keptLines.push_back({static_cast<int>(items.size()), line, ended});
            continue;
        }
        items.push_back({fields[0], parse_parent_field(fields[1], format.encoding)});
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
