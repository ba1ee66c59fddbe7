/*
 * Finds the name under the caret, works out its kind from the styles and the text around it, and
 * then looks for its definition or uses. symbol_at makes the Symbol that variable_declaration and
 * occurrences take, and for variables both rely on walkVariables, which replays the block scopes
 * from the top of the document for each query. Subs, methods and modules are matched by name,
 * without scopes. Text that has no styles goes through forCodeLines instead, which skips POD by
 * looking at line starts.
 */
#include "navigation/symbols.h"

#include <algorithm>
#include <functional>

namespace navigation {

namespace {

bool isVariableStyle(int style) {
    return style == pl::Scalar || style == pl::Array || style == pl::Hash;
}

long skipBlanks(const QByteArray &t, long i) {
    while (i < t.size() && is_space_byte(t.at(i)))
        ++i;
    return i;
}

long skipBlanksBack(const QByteArray &t, long i) {
    while (i >= 0 && is_space_byte(t.at(i)))
        --i;
    return i;
}

// The start of the identifier that contains i (which holds a word byte).
long identifierStart(const QByteArray &t, long i) {
    long s = i;
    // Steps over "::" only when a word byte stands before it: in "Foo::bar" a start at 5 moves to
    // 3 and then to 0.
    while (s > 0) {
        if (is_word_byte(t.at(s - 1)))
            --s;
        else if (s >= 3 && t.at(s - 1) == ':' && t.at(s - 2) == ':' && is_word_byte(t.at(s - 3)))
            s -= 2;
        else
            break;
    }
    return s;
}

// What a variable token refers to: "$x[" is an element of @x, "$x{" of %x.
char effectiveSigil(const QByteArray &t, char sigil, bool lastIndex, long nameEnd) {
    if (lastIndex)
        return '@';
    const long next = nameEnd < t.size() ? nameEnd : -1;
    const char after = next >= 0 ? t.at(next) : '\0';
    if (sigil == '$' && after == '[')
        return '@';
    // "@x{...}" is a slice of the hash %x, so it counts as %x too; "$#x" was already taken as @x
    // above.
    if ((sigil == '$' || sigil == '@') && after == '{')
        return '%';
    return sigil;
}

struct VariableToken {
    long start = 0; // the sigil
    long nameStart = 0, nameEnd = 0;
    QByteArray key; // effective sigil + name
};

// A variable token starting at i (its sigil), or nullopt.
std::optional<VariableToken> variableAt(const StyledText &doc, long i) {
    const QByteArray &t = doc.text;
    const char c = t.at(i);
    if ((c != '$' && c != '@' && c != '%') || !isVariableStyle(doc.styleAt(i)))
        return std::nullopt;
    long s = i + 1;
    bool lastIndex = false;
    if (c == '$' && s < t.size() && t.at(s) == '#') {
        lastIndex = true;
        ++s;
    }
    const long e = identifier_end(t, s);
    // No name follows, as in "$!" or "${x}", so there is no token to resolve.
    if (e == s)
        return std::nullopt;
    VariableToken v;
    v.start = i;
    v.nameStart = s;
    v.nameEnd = e;
    v.key = effectiveSigil(t, c, lastIndex, e) + t.mid(s, e - s);
    return v;
}

// Walks the code once, keeping Perl's block scopes: calls use(token, declaration) for every
// variable token, with the position of the declaration it resolves to (-1 for none).
void walkVariables(const StyledText &doc,
                   const std::function<bool(const VariableToken &, long)> &use) {
    const QByteArray &t = doc.text;
    // The outer vector never gets empty, since a "}" without a partner is ignored below;
    // scopes.back() relies on that.
    std::vector<std::vector<std::pair<QByteArray, long>>> scopes(1);
    int declaring = 0; // 1: the next variable is declared; 2: every variable up to ')'
    for (long i = 0; i < t.size(); ++i) {
        if (!doc.isCode(i))
            continue;
        const char c = t.at(i);
        const int style = doc.styleAt(i);
        if (style == pl::Operator) {
            if (c == '{') {
                scopes.emplace_back();
            } else if (c == '}') {
                if (scopes.size() > 1)
                    scopes.pop_back();
            } else if (c == '(' && declaring == 1) {
                // For "my ($a, $b) = @_;" the word sets 1, "(" makes it 2, both variables are
                // declared, and ")" sets it back to 0.
                declaring = 2;
            } else if (c == ')' || c == ';' || c == '=') {
                declaring = 0;
            }
            continue;
        }
        if ((style == pl::Word || style == pl::Identifier) && is_word_byte(c) &&
            (i == 0 || !is_word_byte(t.at(i - 1)))) {
            const long e = identifier_end(t, i);
            const QByteArray w = t.mid(i, e - i);
            // A word other than these leaves declaring as it is, so the class name in "my Dog
            // $spot" does not end the declaration.
            if (w == "my" || w == "our" || w == "local" || w == "state")
                declaring = 1;
            i = e - 1;
            continue;
        }
        const std::optional<VariableToken> v = variableAt(doc, i);
        if (!v)
            continue;
        long declaration = -1;
        if (declaring) {
            scopes.back().emplace_back(v->key, v->start);
            declaration = v->start;
            // Without brackets one variable is declared: in "my $x, $y" the second is a plain use.
            if (declaring == 1)
                declaring = 0;
        } else {
            // Searching the innermost scope and its latest entry first lets a redeclared or
            // shadowing name win. Since the walk goes forward, declarations further down are not
            // in the list yet.
            for (auto s = scopes.rbegin(); s != scopes.rend() && declaration < 0; ++s)
                for (auto d = s->rbegin(); d != s->rend(); ++d)
                    if (d->first == v->key) {
                        declaration = d->second;
                        break;
                    }
        }
        if (!use(*v, declaration))
            return;
        i = v->nameEnd - 1;
    }
}

} // namespace

Symbol symbol_at(const StyledText &doc, long position) {
    const QByteArray &t = doc.text;
    Symbol sym;
    long p = std::clamp(position, 0L, static_cast<long>(t.size()));
    // A caret right after a name, as in "greet|(", belongs to that name. This comes before the
    // sigil test, so in "$x|$y" the caret picks $x.
    if ((p >= t.size() || !is_word_byte(t.at(p))) && p > 0 && is_word_byte(t.at(p - 1)))
        --p;
    // The caret on a sigil: the variable after it.
    if (p < t.size() && (t.at(p) == '$' || t.at(p) == '@' || t.at(p) == '%')) {
        long q = p + 1;
        if (q < t.size() && t.at(q) == '#')
            ++q;
        if (q < t.size() && is_word_byte(t.at(q)))
            p = q;
    }
    if (p >= t.size() || !is_word_byte(t.at(p)))
        return sym;
    const long start = identifierStart(t, p);
    const long end = identifier_end(t, start);
    if (!doc.isCode(start))
        return sym;
    sym.start = start;
    sym.end = end;
    sym.name = t.mid(start, end - start);

    // A variable: its sigil is right before the name.
    long sigilAt = start - 1;
    if (sigilAt >= 1 && t.at(sigilAt) == '#' && t.at(sigilAt - 1) == '$')
        --sigilAt;
    if (sigilAt >= 0) {
        if (const std::optional<VariableToken> v = variableAt(doc, sigilAt);
            v && v->nameStart == start) {
            sym.kind = Symbol::Variable;
            // The key starts with the effective sigil: "$x[0]" at 10 gives name "x", sigil '@',
            // start 10 and end 12.
            sym.sigil = v->key[0];
            // variable_declaration finds the token by this position, so it must be that of the
            // sigil and not of the name.
            sym.start = v->start;
            return sym;
        }
    }
    // A variable has been ruled out by now, so the name in "$obj->$name" does not end up as a
    // method.
    const long before = skipBlanksBack(t, start - 1);
    if (before >= 1 && t.at(before) == '>' && t.at(before - 1) == '-') {
        sym.kind = Symbol::Method;
        const qsizetype colon = sym.name.lastIndexOf("::");
        if (colon >= 0) // $self->SUPER::greet
            sym.name = sym.name.mid(colon + 2);
        return sym;
    }
    if (before >= 0 && is_word_byte(t.at(before))) {
        const long wordStart = identifierStart(t, before);
        const QByteArray w = t.mid(wordStart, before + 1 - wordStart);
        if (w == "use" || w == "require" || w == "no") {
            sym.kind = Symbol::Module;
            return sym;
        }
    }
    const long after = skipBlanks(t, end);
    // A plain lower-case word before "->", such as "shift->run", is taken as a sub and not as a
    // class.
    if (after + 1 < t.size() && t.at(after) == '-' && t.at(after + 1) == '>' &&
        (sym.name.contains("::") || (sym.name.at(0) >= 'A' && sym.name.at(0) <= 'Z'))) {
        sym.kind = Symbol::Module; // Foo::Bar->new
        return sym;
    }
    // What is left counts as a sub: "A::B::f" becomes package "A::B" and name "f".
    sym.kind = Symbol::Sub;
    const qsizetype colon = sym.name.lastIndexOf("::");
    if (colon > 0) {
        sym.package = sym.name.left(colon);
        sym.name = sym.name.mid(colon + 2);
    }
    return sym;
}

std::vector<long> sub_definitions(const std::vector<OutlineEntry> &outline, const QString &name,
                                  const QString &package) {
    std::vector<long> found;
    for (int i = 0; i < static_cast<int>(outline.size()); ++i) {
        const OutlineEntry &e = outline[static_cast<size_t>(i)];
        // name is compared with the short name, so a qualified one must be split first, as
        // symbol_at does for a sub.
        if (e.kind == OutlineKind::Sub && short_name(e.name) == name &&
            (package.isEmpty() || package_of(outline, i) == package))
            found.push_back(e.position);
    }
    return found;
}

std::optional<long> variable_declaration(const StyledText &doc, const Symbol &variable) {
    std::optional<long> found;
    walkVariables(doc, [&](const VariableToken &v, long declaration) {
        // The walk goes on until it meets the token the symbol was read from, then stops whether
        // or not a declaration was found.
        if (v.start != variable.start)
            return true;
        if (declaration >= 0)
            found = declaration;
        return false;
    });
    return found;
}

std::vector<std::pair<long, long>> occurrences(const StyledText &doc, const Symbol &symbol) {
    std::vector<std::pair<long, long>> found;
    const QByteArray &t = doc.text;
    if (symbol.kind == Symbol::Variable) {
        const QByteArray key = symbol.sigil + symbol.name;
        const std::optional<long> target = variable_declaration(doc, symbol);
        // An undeclared variable gets -1 and is grouped with the other undeclared uses of the same
        // key. The key test below is needed since different undeclared names share that -1.
        const long wanted = target.value_or(-1);
        walkVariables(doc, [&](const VariableToken &v, long declaration) {
            if (v.key == key && declaration == wanted)
                found.emplace_back(v.start, v.nameEnd);
            return true;
        });
        return found;
    }
    if (symbol.kind == Symbol::None || symbol.name.isEmpty())
        return found;
    for (long i = 0; i < t.size(); ++i) {
        if (!is_word_byte(t.at(i)) || (i > 0 && is_word_byte(t.at(i - 1))) || !doc.isCode(i))
            continue;
        const long e = identifier_end(t, i);
        const int style = doc.styleAt(i);
        const bool variable =
            i > 0 && (t.at(i - 1) == '$' || t.at(i - 1) == '@' || t.at(i - 1) == '%');
        if ((style == pl::Word || style == pl::Identifier || style == pl::Default) && !variable) {
            const QByteArray w = t.mid(i, e - i);
            const QByteArray whole =
                symbol.package.isEmpty() ? symbol.name : symbol.package + "::" + symbol.name;
            // For a sub "greet" without a package, "Pkg::greet" matches too; with package "Foo",
            // only "greet" and "Foo::greet" do. A module must match whole, so "Basename" does not
            // find "File::Basename".
            if (w == symbol.name || w == whole ||
                (symbol.package.isEmpty() && symbol.kind != Symbol::Module &&
                 w.endsWith("::" + symbol.name)))
                found.emplace_back(i, e);
        }
        i = e - 1;
    }
    return found;
}

namespace {

// Calls line(text, number) for each line of code of a plain Perl text: POD and what follows
// __END__/__DATA__ are left out.
void forCodeLines(const QByteArray &text,
                  const std::function<bool(const QByteArray &, long)> &line) {
    bool pod = false;
    long number = 0;
    // number also grows for skipped lines, so POD above a sub does not shift the reported line.
    // The "<=" adds the empty line after a final newline.
    for (qsizetype from = 0; from <= text.size(); ++number) {
        qsizetype nl = text.indexOf('\n', from);
        if (nl < 0)
            nl = text.size();
        const QByteArray l = text.mid(from, nl - from);
        from = nl + 1;
        // "=head1" starts POD and "=cut" ends it; a "=" followed by a blank or ">" is ordinary
        // code.
        if (l.startsWith('=') && l.size() > 1 && is_word_byte(l.at(1))) {
            pod = !l.startsWith("=cut");
            continue;
        }
        if (pod)
            continue;
        if (l.startsWith("__END__") || l.startsWith("__DATA__"))
            return;
        if (!line(l, number))
            return;
    }
}

// The name after a keyword at the start of a line ("  sub NAME", "package NAME;"), or empty.
QByteArray nameAfter(const QByteArray &line, const char *keyword) {
    const long start = skipBlanks(line, 0);
    const long k = static_cast<long>(qstrlen(keyword));
    // "subtract" fails on the blank test. "sub {" passes it but has no word byte at the brace, so
    // the result is empty.
    if (line.mid(start, k) != keyword || start + k >= line.size() ||
        !is_space_byte(line.at(start + k)))
        return {};
    const long nameStart = skipBlanks(line, start + k);
    return line.mid(nameStart, identifier_end(line, nameStart) - nameStart);
}

} // namespace

std::vector<long> sub_lines_in_plain_text(const QByteArray &text, const QByteArray &name,
                                          const QByteArray &package) {
    std::vector<long> found;
    QByteArray current = "main";
    forCodeLines(text, [&](const QByteArray &line, long number) {
        if (const QByteArray p = nameAfter(line, "package"); !p.isEmpty())
            current = p;
        const QByteArray sub = nameAfter(line, "sub");
        if (sub.isEmpty())
            return true;
        const qsizetype colon = sub.lastIndexOf("::");
        // A qualified name overrides the current package: "sub Foo::bar" belongs to Foo wherever
        // it stands.
        const QByteArray subPackage = colon > 0 ? sub.left(colon) : current;
        const QByteArray subName = colon > 0 ? sub.mid(colon + 2) : sub;
        if (subName == name && (package.isEmpty() || package == subPackage))
            found.push_back(number);
        return true;
    });
    return found;
}

long package_line_in_plain_text(const QByteArray &text, const QByteArray &name) {
    long found = 0;
    forCodeLines(text, [&](const QByteArray &line, long number) {
        if (nameAfter(line, "package") != name)
            return true;
        found = number;
        return false;
    });
    return found;
}

} // namespace navigation
