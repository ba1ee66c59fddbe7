// The tree index file: reading whatever bytes, writing the tree back and reading that again gives
// the same tree, and writing it once more gives the same bytes.

#include "fuzzcheck.h"
#include "library/functiontree.h"
#include "library/treeindexfile.h"

#include <cstdint>

namespace {

bool sameShape(const library::FunctionTree &a, const library::FunctionTree &b) {
    if (a.tree_count() != b.tree_count())
        return false;
    for (int i = 0; i < a.tree_count(); ++i)
        if (a.tree_parent(i) != b.tree_parent(i) || a.subtreeSize(i) != b.subtreeSize(i))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray file(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    library::FunctionTree first;
    const library::TreeIndexFormat firstFormat = library::read_tree_index(file, first);
    for (int i = 0; i < first.tree_count(); ++i) {
        const int parent = first.tree_parent(i);
        FUZZ_CHECK(parent >= -1 && parent < i, "a parent precedes its child");
        FUZZ_CHECK(parent < 0 || i < parent + first.subtreeSize(parent),
                   "a child lies inside its parent's subtree");
    }
    const QByteArray written = library::write_tree_index(first, firstFormat);

    library::FunctionTree second;
    const library::TreeIndexFormat secondFormat = library::read_tree_index(written, second);
    // NOTE: the encoding is told from the content. A GBK file whose only bytes that are not UTF-8
    // sit where the writer does not copy them (a parent field, a piece after the second, after a
    // NUL) comes back as valid UTF-8 and is then read as UTF-8: nothing below holds for it.
    if (secondFormat.encoding != firstFormat.encoding)
        return 0;
    FUZZ_CHECK(sameShape(first, second), "read -> write -> read keeps the tree's shape");
    for (int i = 0; i < first.tree_count(); ++i)
        FUZZ_CHECK(first.tree_text(i) == second.tree_text(i), "read -> write -> read keeps texts");
    FUZZ_CHECK(library::write_tree_index(second, secondFormat) == written,
               "writing what was read from a written file gives the same bytes");
    return 0;
}
