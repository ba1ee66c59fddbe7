#pragma once
// What the name at the caret is (a sub, a method, a module or a variable) and where, in one
// document, it is defined or used. Variables follow Perl's lexical scopes: a use belongs to the
// nearest my/our/local/state declaration in an enclosing block before it.

#include "navigation/outline.h"
#include "navigation/styledtext.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace navigation {

struct Symbol {
    enum Kind { None, Sub, Method, Module, Variable };
    Kind kind = None;
    QByteArray name;         // "greet", "File::Basename", "x" (a variable's name without its sigil)
    QByteArray package;      // for "Pkg::name": "Pkg"; empty otherwise
    char sigil = 0;          // a variable's kind: '$', '@' or '%' ("$x[0]" is '@', "$x{k}" is '%')
    long start = 0, end = 0; // the name's bytes in the text
};

// The name at (or right before) position, read from the styles; None in strings, comments, POD.
Symbol symbol_at(const StyledText &doc, long position);

// The positions of "sub NAME" in the outline, for a package ("" for any).
std::vector<long> sub_definitions(const std::vector<OutlineEntry> &outline, const QString &name,
                                  const QString &package = {});

// The declaration of a variable that is visible where it is used; nullopt when none is. The
// position is that of the variable in the declaration.
std::optional<long> variable_declaration(const StyledText &doc, const Symbol &variable);

// Every use of the symbol in the document's code, in order, as byte ranges (start, end). A
// variable's uses are those that resolve to the same declaration.
std::vector<std::pair<long, long>> occurrences(const StyledText &doc, const Symbol &symbol);

// A text not opened in the editor (a module's file): the 0-based lines of "sub NAME" outside
// POD and before __END__/__DATA__; package "" matches any, else the sub must follow
// "package PACKAGE".
std::vector<long> sub_lines_in_plain_text(const QByteArray &text, const QByteArray &name,
                                          const QByteArray &package = {});
// The 0-based line of "package NAME" in a plain text; 0 when the file has none.
long package_line_in_plain_text(const QByteArray &text, const QByteArray &name);

} // namespace navigation
