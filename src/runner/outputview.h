#pragma once
// The output box `编辑框_输出`: a read-only Scintilla view of a run's output that takes text as
// it arrives, follows the end unless the user has scrolled up, and shows output lines that name
// a line of the script as links. Explanations of perl's messages are shown in a colour of their
// own: as text (a check's) or as notes under an output line, outside the text (a run's).

#include "editor/editorcontrol.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace runner {

class OutputView : public editor::EditorControl {
    Q_OBJECT
public:
    // The document keeps no style bytes, so explanation text is coloured by an indicator;
    // notes under a line take a style of their own.
    static constexpr int kExplanationIndicator = 9;
    static constexpr int kExplanationStyle = 40;

    explicit OutputView(QWidget *parent = nullptr);

    // Empties the view, notes included, for a new run.
    void clear();
    // Appends UTF-8 text at the end. False when the view has no memory left for it (the text is
    // then not shown). findLinks false: the text is not looked at for file references (text
    // whose links its writer places itself).
    bool append_output(const QByteArray &utf8, bool findLinks = true);
    // Appends complete lines of explanation: in the explanation colour, never links.
    bool append_explanation(const QByteArray &utf8);
    // The last line, which has no line end yet, is complete too: look at it for a link.
    void end_of_output();

    struct Note {
        long line = 0;
        QString text; // lines joined by '\n'
    };
    // Shows each note's text under its output line, in the explanation colour, leaving the
    // output itself as it is.
    void annotate(const QList<Note> &notes);
    QString annotation(long line) const;

    // At most the last maxBytes of the text, from the start of a line (a longer last line is
    // left out); firstLine is set to the line it starts with.
    QString tail_text(long maxBytes, long *firstLine) const;

    // The whole text (UTF-8) as a string, for tests and copying.
    QString plainText() const;

    // True when the last line is in view, so new output keeps it there.
    bool followsEnd() const;

    // Where a link leads: a file (as the resolver names it) and a 1-based line.
    struct Link {
        QString target;
        int line = 0;
        friend bool operator==(const Link &, const Link &) = default;
    };
    // Decides which files named in the output are links: the target for a file name as the
    // output wrote it, nothing when it is no file worth opening. Set before the output comes;
    // without one nothing is a link.
    using LinkResolver = std::function<std::optional<QString>(const QByteArray &file)>;
    void setLinkResolver(LinkResolver resolver) { m_resolver = std::move(resolver); }

    // The link on an output line.
    std::optional<Link> linkAt(long outputLine) const;
    // The line (1-based) the output line links to, in whatever file.
    std::optional<int> linkedScriptLine(long outputLine) const;
    // The places linked in this output, each once, in order of first mention.
    const std::vector<Link> &references() const { return m_references; }

    // The position of a link's first character, for tests that click it; -1 when the output
    // line has none.
    long linkPosition(long outputLine) const;

    // Draws text as a link that another owner follows (its clicks still reach
    // SCN_INDICATORRELEASE; scriptLineActivated is not sent for it).
    void add_link(long position, long length);
    // Colours text already shown as explanation (append_explanation does both at once).
    void mark_explanation(long position, long length);

signals:
    // A link was clicked, or Enter was pressed on a line with a link.
    void linkActivated(const QString &target, int line);

private:
    bool appendText(const QByteArray &utf8, bool links);
    void scanCompleteLines(long endLine);
    long linesToShow() const;
    void showEnd();
    void activateAt(long position);
    // The link in one line of text, with where it stands in it.
    std::optional<std::pair<Link, std::pair<long, long>>> findLink(const char *text,
                                                                   long length) const;

    long m_scannedLines = 0; // output lines before this one have been looked at for links
    std::vector<Link> m_references;
    LinkResolver m_resolver;
};

} // namespace runner
