#pragma once
// Help at the caret, without widgets: what a library entry's description says of its usage, the
// call tip built from it, and the index of entries by name.

#include <QByteArray>
#include <QHash>
#include <functional>
#include <optional>
#include <vector>

namespace help {

// A byte of a Perl name part: ASCII letter, digit or underscore.
bool is_name_byte(char c);

// The parts of a description a call tip shows.
struct HelpEntry {
    QByteArray name;
    std::vector<QByteArray> forms; // the "用法：" forms, one per usage
    QByteArray summary;            // the first sentence of "说明："
};

// Reads the "用法：" lines (forms separated by "；") and the first sentence of "说明：" from a
// description (UTF-8, LF or CR LF lines). A description without them gives no forms and no summary.
HelpEntry parse_help_entry(const QByteArray &name, const QByteArray &description);

// Arguments a usage form takes: the comma-separated parts after its name ("substr EXPR, OFFSET"
// takes 2, "split" none). Optional parts in brackets count as arguments.
int argument_count(const QByteArray &form);

// What the text of a call so far holds, outside quotes and nested brackets.
struct CallScan {
    int commas = 0;
    bool anything = false;      // a character other than a blank
    bool closed = false;        // a closing bracket ends the call (the scan stops there)
    bool endsStatement = false; // a ";"
};
CallScan scan_call(const QByteArray &callText);

// The arguments typed so far in a call: commas outside nested brackets and quotes, plus one, in
// the text between the call's opening and the caret; 0 when nothing has been typed.
int arguments_typed(const QByteArray &callText);

struct CallTip {
    QByteArray text;        // forms one per line, then the summary
    int highlightStart = 0; // byte range of the form that fits the arguments typed
    int highlightEnd = 0;
};
// The tip for entry; the highlighted form is the one with the fewest arguments that still takes
// argumentsTyped (the first of equals; the one with the most when none does).
CallTip build_call_tip(const HelpEntry &entry, int argumentsTyped);

// The name a call is made to, ending at the end of text: a Perl name with "::" packages or a
// "Class->method" form ("File::Spec->catfile"); empty when text does not end in one.
QByteArray name_before(const QByteArray &text);

// Entries by name: exact first, then ASCII case-insensitively. Descriptions are read from the
// library once per name and kept until forget().
class HelpIndex {
public:
    using DescriptionSource = std::function<std::optional<QByteArray>(const QByteArray &name)>;

    // names: the library's entry names; source: the description of one of them.
    void reset(const std::vector<QByteArray> &names, DescriptionSource source);
    // Drops the parsed descriptions (after the library's descriptions changed).
    void forget();
    // nullptr for a name the library does not know or whose description has no usage.
    const HelpEntry *find(const QByteArray &name);
    // The library's own spelling of name (exact, else case-insensitive), if it knows it.
    std::optional<QByteArray> library_name(const QByteArray &name) const;

private:
    QHash<QByteArray, bool> m_names;                       // exact names
    QHash<QByteArray, QByteArray> m_folded;                // folded name -> first exact name
    QHash<QByteArray, std::optional<HelpEntry>> m_entries; // parsed, by exact name
    DescriptionSource m_source;
};

} // namespace help
