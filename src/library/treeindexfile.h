#pragma once
// The tree index file: GBK text, one "text#parent-index" line per item in item-index order, each
// line ending in CR LF.

#include <QByteArray>

namespace library {

class FunctionTree;

// Adds the items the file describes to tree (normally empty), then marks every item with children
// bold with the category picture and gives every other item the function picture.
void read_tree_index(const QByteArray &fileBytes, FunctionTree &tree);
// The file's bytes for tree.
QByteArray write_tree_index(const FunctionTree &tree);
// The text of every item without children, each followed by one space.
QByteArray leaf_names(const FunctionTree &tree);

// A parent field read as a decimal integer: leading blanks, one sign, digits up to the first
// other character (full-width GBK forms count as ASCII); no digits give 0. Values beyond the int
// range are clamped, which names no item.
int parse_parent_field(const QByteArray &gbkField);

} // namespace library
