#pragma once
// The outline of a Perl document: its packages, subs, modules used, BEGIN/END blocks, the data
// section and POD headings, in file order, each under the package it belongs to.

#include "navigation/styledtext.h"

#include <QString>
#include <vector>

namespace navigation {

enum class OutlineKind { Package, Sub, Module, Block, Data, Heading };

struct OutlineEntry {
    OutlineKind kind;
    QString name;   // "My::Util", "greet", "File::Basename", "BEGIN", "__END__", a heading's text
    QString detail; // a sub's signature or prototype, "use"/"require", the heading level
    long position = 0; // byte offset of the entry's keyword
    long line = 0;     // 0-based
    int parent = -1;   // index of the package entry it sits under
    friend bool operator==(const OutlineEntry &, const OutlineEntry &) = default;
};

// Reads what the lexer styled; text past the styled part counts as code. Never loops longer
// than one pass over the text, whatever the text holds.
std::vector<OutlineEntry> build_outline(const StyledText &doc);

// The index of the entry the position lies in (the last one starting at or before it); -1 when
// the position comes before every entry.
int entry_at(const std::vector<OutlineEntry> &entries, long position);

// "My::Util" of a sub entry (from its parent package or its qualified name), "main" when none.
QString package_of(const std::vector<OutlineEntry> &entries, int index);
// A sub entry's name without its package ("Foo::bar" -> "bar").
QString short_name(const QString &name);

} // namespace navigation
