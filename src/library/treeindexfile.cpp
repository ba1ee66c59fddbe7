#include "library/treeindexfile.h"

#include "library/functiontree.h"
#include "text/encoding.h"

#include <climits>
#include <vector>

namespace library {

namespace {

bool isLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Splits bytes at each separator, scanning one GBK character at a time so that a separator byte
// that is the trail byte of a double-byte character never splits. Pieces between adjacent
// separators count; an empty remainder after the last separator is dropped.
template <typename IsSeparator>
std::vector<QByteArray> splitGbk(const QByteArray &bytes, int separatorLength,
                                 IsSeparator isSeparator) {
    std::vector<QByteArray> pieces;
    const char *d = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n;) {
        if (isLeadByte(d[i])) {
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

std::vector<QByteArray> splitLines(const QByteArray &bytes) {
    return splitGbk(bytes, 2, [](const char *d, qsizetype n, qsizetype i) {
        return d[i] == '\r' && i + 1 < n && d[i + 1] == '\n';
    });
}

std::vector<QByteArray> splitFields(const QByteArray &line) {
    return splitGbk(line, 1, [](const char *d, qsizetype, qsizetype i) { return d[i] == '#'; });
}

// The ASCII form of the character at field[i] and its length in bytes. Full-width GBK digits,
// signs and the ideographic blank map to ASCII; any other double-byte character maps to 0.
char asciiForm(const QByteArray &field, qsizetype i, int *length) {
    const auto b0 = static_cast<unsigned char>(field[i]);
    if (b0 < 0x80) {
        *length = 1;
        return static_cast<char>(b0);
    }
    if (i + 1 >= field.size()) {
        *length = 1;
        return 0;
    }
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
QByteArray fromGbk(const QByteArray &gbk) {
    return isAscii(gbk) ? gbk : text::toDocument(gbk, text::Encoding::Gbk);
}

QByteArray toGbk(const QByteArray &utf8) {
    return isAscii(utf8) ? utf8 : text::fromDocument(utf8, text::Encoding::Gbk);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int parse_parent_field(const QByteArray &field) {
    qsizetype i = 0;
    int len = 0;
    char c = 0;
    while (i < field.size() && isBlank(c = asciiForm(field, i, &len)))
        i += len;
    bool negative = false;
    if (i < field.size() && (c == '+' || c == '-')) {
        negative = c == '-';
        i += len;
    }
    long long value = 0;
    while (i < field.size()) {
        c = asciiForm(field, i, &len);
        if (c < '0' || c > '9')
            break;
        if (value <= LLONG_MAX / 10)
            value = value * 10 + (c - '0');
        i += len;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void read_tree_index(const QByteArray &fileBytes, FunctionTree &tree) {
    const qsizetype nul = fileBytes.indexOf('\0');
    const QByteArray content = nul < 0 ? fileBytes : fileBytes.left(nul);
    const std::vector<QByteArray> lines = splitLines(content);
    tree.reserve(tree.tree_count() + static_cast<int>(lines.size()));
    for (const QByteArray &line : lines) {
        const std::vector<QByteArray> fields = splitFields(line);
        // A line without a parent field describes no item; it is skipped.
        if (fields.size() < 2)
            continue;
        tree.tree_add(parse_parent_field(fields[1]), fromGbk(fields[0]));
    }
    for (int i = 0; i < tree.tree_count(); ++i) {
        if (tree.tree_has_children(i)) {
            tree.tree_set_bold(i);
            tree.tree_set_image(i, FunctionTree::kCategoryPicture);
        } else {
            tree.tree_set_image(i, FunctionTree::kFunctionPicture);
        }
    }
}

QByteArray write_tree_index(const FunctionTree &tree) {
    QByteArray out;
    for (int i = 0; i < tree.tree_count(); ++i) {
        out += toGbk(tree.tree_text(i));
        out += '#';
        out += QByteArray::number(tree.tree_parent(i));
        out += "\r\n";
    }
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
