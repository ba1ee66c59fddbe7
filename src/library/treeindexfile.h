#pragma once
// The tree index file: one "text#parent-index" line per item in item-index order, each line ending
// in CR LF. GBK text, unless the file came as UTF-8 with multi-byte characters: it is then read
// and written back as UTF-8, so a file saved in the wrong encoding loses nothing.

#include "text/encoding.h"

#include <QByteArray>
#include <vector>

namespace library {

class FunctionTree;

// What a read file held besides its items, kept to write the file back the way it came.
struct TreeIndexFormat {
    text::Encoding encoding = text::Encoding::Gbk;
    // A line that describes no item (no "#" field after the text), written back unchanged.
    struct KeptLine {
        int beforeItem;   // item index it is written before; the item count puts it last
        QByteArray bytes; // without its line end
        bool hadLineEnd;  // false only for a last line without CR LF
    };
    std::vector<KeptLine> keptLines;
};

// Replaces tree's items with those the file describes, then marks every item with children bold
// with the category picture and gives every other item the function picture. Costs O(n log n)
// whatever the order of the lines.
TreeIndexFormat read_tree_index(const QByteArray &fileBytes, FunctionTree &tree);
// The file's bytes for tree, in format's encoding and with its kept lines.
QByteArray write_tree_index(const FunctionTree &tree, const TreeIndexFormat &format = {});
// The text of every item without children, each followed by one space.
QByteArray leaf_names(const FunctionTree &tree);

// A parent field read as a decimal integer: leading blanks, one sign, digits up to the first
// other character (full-width forms count as ASCII); no digits give 0. Values beyond the int
// range are clamped, which names no item.
int parse_parent_field(const QByteArray &field, text::Encoding encoding = text::Encoding::Gbk);

} // namespace library
