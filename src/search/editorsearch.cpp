#include "search/editorsearch.h"

#include "editor/editorcontrol.h"

#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace search {

namespace {

using SB = QsciScintillaBase;

// NOTE: QScintilla does not publish Scintilla's Sci_TextToFind; this has its layout (the range
// fields are `long` in this Scintilla release).
struct TextToFind {
    struct Range {
        long cpMin;
        long cpMax;
    };
    Range chrg;
    const char *lpstrText;
    Range chrgText;
};

bool isCharacterStart(const editor::EditorControl &editor, long pos) {
    if (pos <= 0 || pos >= editor.length())
        return true;
    const long before = editor.send(SB::SCI_POSITIONBEFORE, pos);
    return editor.send(SB::SCI_POSITIONAFTER, before) == pos;
}

// Scintilla's own regular expressions match bytes, so "." can stop inside a multi-byte UTF-8
// character. Widen such a match to whole characters so the caret never lands mid-character.
MatchRange widenToCharacters(const editor::EditorControl &editor, MatchRange m) {
    if (!isCharacterStart(editor, m.start))
        m.start = editor.send(SB::SCI_POSITIONBEFORE, m.start);
    if (!isCharacterStart(editor, m.end))
        m.end = editor.send(SB::SCI_POSITIONAFTER, m.end);
    return m;
}

MatchRange findText(const editor::EditorControl &editor, const QByteArray &pattern, int flags,
                    long from, long to) {
    TextToFind ttf{{from, to}, pattern.constData(), {-1, -1}};
    const long pos = editor.view()->SendScintilla(
        SB::SCI_FINDTEXT, static_cast<unsigned long>(flags), static_cast<void *>(&ttf));
    if (pos < 0)
        return {};
    return {ttf.chrgText.cpMin, ttf.chrgText.cpMax};
}

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The component's own search steps through the document byte by byte (about 100 MB/s). For a
// plain ASCII pattern, candidates are found here in the contiguous bytes and each one is only
// confirmed by the component, so a match means exactly what it means to the component.
// nullopt when the pattern does not allow this (a regular expression, non-ASCII text).
std::optional<MatchRange> findPlainFast(const editor::EditorControl &editor,
                                        const QByteArray &pattern, int flags, long from, long to) {
    if ((flags & SB::SCFIND_REGEXP) ||
        std::any_of(pattern.begin(), pattern.end(), [](char c) { return c & 0x80; }))
        return std::nullopt;
    const bool matchCase = flags & SB::SCFIND_MATCHCASE;
    const auto *data = reinterpret_cast<const char *>(editor.send(SB::SCI_GETCHARACTERPOINTER));
    const std::string_view doc(data, static_cast<size_t>(editor.length()));
    const auto len = static_cast<long>(pattern.size());
    const auto same = [matchCase](char a, char b) {
        return matchCase ? a == b : foldAscii(a) == foldAscii(b);
    };
    const auto confirm = [&](long at) { return findText(editor, pattern, flags, at, at + len); };
    const auto matchesAt = [&](long at) {
        return std::equal(pattern.begin(), pattern.end(), doc.begin() + at, same);
    };
    // NOTE: memchr and memrchr run over many bytes at once; the first byte's two cases are
    // tracked separately and the nearer one taken.
    const char lower = foldAscii(pattern[0]);
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const bool twoCases = !matchCase && upper != lower;
    if (from <= to) {
        const long last = to - len; // the last start a match can have
        const auto next = [&](char c, long pos) {
            if (pos > last)
                return last + 1;
            const void *hit = std::memchr(data + pos, c, static_cast<size_t>(last + 1 - pos));
            return hit ? static_cast<const char *>(hit) - data : last + 1;
        };
        const char one = matchCase ? pattern[0] : lower;
        long a = next(one, from);
        long b = twoCases ? next(upper, from) : last + 1;
        while (std::min(a, b) <= last) {
            const long at = std::min(a, b);
            if (matchesAt(at))
                if (const MatchRange m = confirm(at); m.found())
                    return m;
            if (a == at)
                a = next(one, at + 1);
            if (b == at)
                b = next(upper, at + 1);
        }
        return MatchRange{};
    }
    // Backwards: the nearest candidate before `from` first.
    const auto previous = [&](char c, long pos) { // the last c in [to, pos], to - 1 for none
        if (pos < to)
            return to - 1;
        const void *hit = memrchr(data + to, c, static_cast<size_t>(pos + 1 - to));
        return hit ? static_cast<const char *>(hit) - data : to - 1;
    };
    const char one = matchCase ? pattern[0] : lower;
    long a = previous(one, from - len);
    long b = twoCases ? previous(upper, from - len) : to - 1;
    while (std::max(a, b) >= to) {
        const long at = std::max(a, b);
        if (matchesAt(at))
            if (const MatchRange m = confirm(at); m.found())
                return m;
        if (a == at)
            a = previous(one, at - 1);
        if (b == at)
            b = previous(upper, at - 1);
    }
    return MatchRange{};
}

} // namespace

int search_flags(bool matchCase, bool regularExpression) {
    if (matchCase)
        return SB::SCFIND_MATCHCASE;
    if (regularExpression)
        return SB::SCFIND_REGEXP;
    return SB::SCFIND_WHOLEWORD;
}

MatchRange find_in_editor(const editor::EditorControl &editor, const QByteArray &pattern, int flags,
                          long from, long to) {
    // An empty pattern would "match" at the start of the range.
    if (pattern.isEmpty())
        return {};
    if (const std::optional<MatchRange> fast = findPlainFast(editor, pattern, flags, from, to))
        return fast->found() ? widenToCharacters(editor, *fast) : MatchRange{};
    const MatchRange m = findText(editor, pattern, flags, from, to);
    return m.found() ? widenToCharacters(editor, m) : MatchRange{};
}

} // namespace search
