/*
 * Turns styled Perl text into a flat list of entries in one scan from left to right, and answers
 * lookups on that list. The scan hands each word that may be a keyword to word(), whose helpers
 * add an entry and return the position to go on from. Brace depth, the current package and the
 * stack of open package blocks are shared by these steps and decide each entry's parent. Entries
 * are added in text order, which the binary search in entry_at relies on, and a parent's index is
 * lower than its children's.
 */
#include "navigation/outline.h"

#include <algorithm>

namespace navigation {

namespace {

// A plain prefix test: "=head10" also starts with "=head1", so podLine checks the byte that
// follows.
bool startsWith(const QByteArray &text, long i, const char *word) {
    const long n = static_cast<long>(qstrlen(word));
    return i + n <= text.size() && text.mid(i, n) == QByteArray::fromRawData(word, n);
}

// Good for one build(), which moves the entries out. It keeps references to the document and its
// text, so the document must outlive it.
class OutlineBuilder {
public:
    explicit OutlineBuilder(const StyledText &doc) : m_doc(doc), m_text(doc.text) {}

    std::vector<OutlineEntry> build() {
        const long n = m_text.size();
        long i = 0;
        while (i < n) {
            const char c = m_text.at(i);
            if (c == '\n') {
                ++i;
                continue;
            }
            const bool lineStart = i == 0 || m_text.at(i - 1) == '\n';
            // A POD line is read whole. The scan resumes on its line end, not past it, so the next
            // line is again seen as a line start.
            if (lineStart && m_doc.isPod(i)) {
                podLine(i);
                i = lineEnd(i);
                continue;
            }
            // The marker must stand at the start of a line. Its own bytes may be styled as code or
            // already as data, but the byte before must not be data, or the line is just content
            // of a data section.
            if (lineStart &&
                (startsWith(m_text, i, "__END__") || startsWith(m_text, i, "__DATA__")) &&
                (m_doc.isCode(i) || m_doc.styleAt(i) == pl::DataSection) &&
                (i == 0 || m_doc.styleAt(i - 1) != pl::DataSection)) {
                const long end = identifier_end(m_text, i);
                add(OutlineKind::Data, QString::fromUtf8(m_text.mid(i, end - i)), {}, i, m_package);
                break; // the rest is data
            }
            // Strings, comments and other text that is not code are stepped over byte by byte, so
            // braces and keywords inside them have no effect.
            if (!m_doc.isCode(i)) {
                ++i;
                continue;
            }
            if (c == '{' && m_doc.styleAt(i) == pl::Operator) {
                ++m_depth;
                ++i;
                continue;
            }
            // In "package A { sub f { } }" the package block is stored with depth 0. The braces
            // take the depth to 1 and 2, the first closing one back to 1, which matches nothing,
            // and the second to 0, which ends A and restores the outer package.
            if (c == '}' && m_doc.styleAt(i) == pl::Operator) {
                --m_depth;
                if (!m_blocks.empty() && m_depth == m_blocks.back().depth) {
                    m_package = m_blocks.back().outer;
                    m_blocks.pop_back();
                }
                ++i;
                continue;
            }
            // Only the first byte of a word starts a lookup, so "sub" inside "mysub" is not taken
            // for a keyword.
            if (is_word_byte(c) && (i == 0 || !is_word_byte(m_text.at(i - 1)))) {
                i = word(i);
                continue;
            }
            ++i;
        }
        return std::move(m_entries);
    }

private:
    // The depth is the one outside the block's opening brace; outer is the package index to
    // restore when the block closes.
    struct PackageBlock {
        int depth;
        int outer;
    };

    long lineEnd(long i) const {
        const long nl = m_text.indexOf('\n', i);
        return nl < 0 ? m_text.size() : nl;
    }

    // Skips blanks, line ends and comments (and any non-code text between tokens).
    long skipSpace(long i) {
        const long n = m_text.size();
        while (i < n && (m_text.at(i) == '\n' || is_space_byte(m_text.at(i)) ||
                         m_doc.styleAt(i) == pl::CommentLine))
            ++i;
        return i;
    }

    // The line of a position; entries come in the order of the text, so the count only moves on.
    long lineAt(long position) {
        // Normally only the stretch since the last call is counted: after position 10, a call for
        // 50 looks at bytes 10 to 49. A smaller position starts again from the top.
        if (position < m_countedTo) {
            m_countedTo = 0;
            m_countedLine = 0;
        }
        m_countedLine += std::count(m_text.begin() + m_countedTo, m_text.begin() + position, '\n');
        m_countedTo = position;
        return m_countedLine;
    }

    void add(OutlineKind kind, const QString &name, const QString &detail, long position,
             int parent) {
        m_entries.push_back({kind, name, detail, position, lineAt(position), parent});
    }

    void podLine(long i) {
        for (const char *head : {"=head1", "=head2"}) {
            if (!startsWith(m_text, i, head))
                continue;
            // 6 is the length of "=head1" and "=head2". Another character right after it, as in
            // "=head10", means a different command and gives no entry.
            const long after = i + 6;
            if (after < m_text.size() && !is_space_byte(m_text.at(after)))
                return;
            const QString title =
                QString::fromUtf8(m_text.mid(after, lineEnd(i) - after)).trimmed();
            // head + 1 drops the equals sign, so the detail is "head1" or "head2".
            add(OutlineKind::Heading, title, QString::fromLatin1(head + 1), i, m_package);
        }
    }

    // The identifier and default styles are accepted too, so a keyword is found even where the
    // lexer has not marked it as one.
    bool keywordStyle(long i) const {
        const int s = m_doc.styleAt(i);
        return s == pl::Word || s == pl::Identifier || s == pl::Default;
    }

    // A word used as a hash key or a method name is not a keyword.
    bool usedAsName(long start, long end) const {
        long b = start - 1;
        while (b >= 0 && (m_text.at(b) == ' ' || m_text.at(b) == '\t'))
            --b;
        // A sigil before the word makes it a variable or sub name, '>' covers a method call such
        // as "$x->package", and ':' the tail of a qualified name such as "Foo::sub".
        if (b >= 0 && (m_text.at(b) == '$' || m_text.at(b) == '@' || m_text.at(b) == '%' ||
                       m_text.at(b) == '&' || m_text.at(b) == '*' || m_text.at(b) == '>' ||
                       m_text.at(b) == ':'))
            return true;
        long a = end;
        while (a < m_text.size() && (m_text.at(a) == ' ' || m_text.at(a) == '\t'))
            ++a;
        // The word is a key before a fat comma, as in "package => 1"; the last test below covers a
        // lone word in braces, as in "$h{sub}".
        if (a + 1 < m_text.size() && m_text.at(a) == '=' && m_text.at(a + 1) == '>')
            return true;
        return b >= 0 && m_text.at(b) == '{' && a < m_text.size() && m_text.at(a) == '}';
    }

    // Returns where the scan goes on. A helper that finds no usable name returns the end of the
    // keyword, so what follows is scanned normally.
    long word(long i) {
        const long end = identifier_end(m_text, i);
        if (!keywordStyle(i) || usedAsName(i, end))
            return end;
        const QByteArray w = m_text.mid(i, end - i);
        if (w == "package")
            return packageWord(i, end);
        if (w == "sub")
            return subWord(i, end);
        if (w == "use" || w == "require")
            return useWord(i, end, w);
        if (w == "BEGIN" || w == "END" || w == "INIT" || w == "CHECK" || w == "UNITCHECK") {
            // Without a brace the word is no block. The name in "sub END { }" does not get here,
            // because subWord returns the position after it.
            const long next = skipSpace(end);
            if (next < m_text.size() && m_text.at(next) == '{')
                add(OutlineKind::Block, QString::fromLatin1(w), {}, i, m_package);
            return end;
        }
        return end;
    }

    long packageWord(long at, long end) {
        const long nameStart = skipSpace(end);
        const long nameEnd = identifier_end(m_text, nameStart);
        if (nameEnd == nameStart || !m_doc.isCode(nameStart))
            return end;
        // Saved before the new package takes over, so that a block form can restore it. In the
        // form without a block, the package lasts until the next one or until an enclosing package
        // block closes.
        const int outer = m_package;
        add(OutlineKind::Package, QString::fromUtf8(m_text.mid(nameStart, nameEnd - nameStart)), {},
            at, -1);
        m_package = static_cast<int>(m_entries.size()) - 1;
        // "package NAME VERSION { ... }": the block ends the package.
        long next = skipSpace(nameEnd);
        // Steps over a version to reach the brace: in "package A 1.02 {" it runs from '1' to the
        // blank, then on to '{'.
        if (next < m_text.size() &&
            (m_text.at(next) == 'v' || (m_text.at(next) >= '0' && m_text.at(next) <= '9'))) {
            while (next < m_text.size() && !is_space_byte(m_text.at(next)) &&
                   m_text.at(next) != '{' && m_text.at(next) != ';')
                ++next;
            next = skipSpace(next);
        }
        // The brace is only looked at here. Returning nameEnd lets build() count it, so m_depth is
        // still the outer depth, the value the closing brace comes back to. The style test must
        // match the one build() uses for braces.
        if (next < m_text.size() && m_text.at(next) == '{' && m_doc.styleAt(next) == pl::Operator)
            m_blocks.push_back({m_depth, outer});
        return nameEnd;
    }

    long subWord(long at, long end) {
        const long nameStart = skipSpace(end);
        const long nameEnd = identifier_end(m_text, nameStart);
        if (nameEnd == nameStart || !m_doc.isCode(nameStart))
            return end; // an anonymous sub
        QString detail;
        long next = skipSpace(nameEnd);
        if (next < m_text.size() && m_text.at(next) == '(' &&
            (m_doc.isCode(next) || m_doc.styleAt(next) == pl::SubPrototype)) {
            // A prototype or a signature, up to its closing parenthesis on bounded text.
            int open = 0;
            // Nested parentheses are counted: "($x = f(1))" goes 1, 2, 1, 0 and ends at the last
            // one. If none closes it within 1000 bytes, the sub is listed without a detail.
            long j = next;
            const long limit = std::min<long>(m_text.size(), next + 1000);
            for (; j < limit; ++j) {
                if (m_text.at(j) == '(')
                    ++open;
                else if (m_text.at(j) == ')' && --open == 0)
                    break;
            }
            if (j < limit)
                detail = QString::fromUtf8(m_text.mid(next, j + 1 - next)).simplified();
        }
        add(OutlineKind::Sub, QString::fromUtf8(m_text.mid(nameStart, nameEnd - nameStart)), detail,
            at, m_package);
        return nameEnd;
    }

    long useWord(long at, long end, const QByteArray &keyword) {
        const long nameStart = skipSpace(end);
        const long nameEnd = identifier_end(m_text, nameStart);
        if (nameEnd == nameStart || !m_doc.isCode(nameStart))
            return end;
        const char first = m_text.at(nameStart);
        // "use 5.010" and "use v5.36" name a Perl version and give no entry; "use vars" does, as
        // no digit follows its 'v'.
        if ((first >= '0' && first <= '9') ||
            (first == 'v' && nameEnd > nameStart + 1 && m_text.at(nameStart + 1) >= '0' &&
             m_text.at(nameStart + 1) <= '9'))
            return nameEnd; // use VERSION
        add(OutlineKind::Module, QString::fromUtf8(m_text.mid(nameStart, nameEnd - nameStart)),
            QString::fromLatin1(keyword), at, m_package);
        return nameEnd;
    }

    const StyledText &m_doc;
    const QByteArray &m_text;
    std::vector<OutlineEntry> m_entries;
    std::vector<PackageBlock> m_blocks;
    long m_countedTo = 0; // lineAt has counted the line ends before this position
    long m_countedLine = 0;
    int m_depth = 0;
    // Index of the package entry in force; -1 until the first package statement, which package_of
    // reports as "main".
    int m_package = -1;
};

} // namespace

std::vector<OutlineEntry> build_outline(const StyledText &doc) {
    return OutlineBuilder(doc).build();
}

int entry_at(const std::vector<OutlineEntry> &entries, long position) {
    // Finds the first entry starting after the position and steps back one. With entries at 0, 40
    // and 90, position 40 gives 1 and 39 gives 0; before the first entry the result is -1.
    const auto it = std::upper_bound(entries.begin(), entries.end(), position,
                                     [](long p, const OutlineEntry &e) { return p < e.position; });
    return static_cast<int>(it - entries.begin()) - 1;
}

QString short_name(const QString &name) {
    const qsizetype colon = name.lastIndexOf(QStringLiteral("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

// Accepts the -1 of entry_at and answers "main" for it. A package entry gives its own name, and a
// qualified sub such as "Foo::bar" gives "Foo" whatever package it was written in.
QString package_of(const std::vector<OutlineEntry> &entries, int index) {
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return QStringLiteral("main");
    const OutlineEntry &e = entries[static_cast<size_t>(index)];
    if (e.kind == OutlineKind::Package)
        return e.name;
    const qsizetype colon = e.name.lastIndexOf(QStringLiteral("::"));
    if (e.kind == OutlineKind::Sub && colon > 0)
        return e.name.left(colon);
    return e.parent >= 0 ? entries[static_cast<size_t>(e.parent)].name : QStringLiteral("main");
}

} // namespace navigation
