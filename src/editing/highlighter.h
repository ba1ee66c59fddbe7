#pragma once
// Marks the matches of the current search and, lightly, the other occurrences of the word at the
// caret. Runs once the editor has been idle for 300 ms, and only over the visible lines plus a
// margin, so a 10 MB document costs no more than a short one.

#include "editing/backgroundsearch.h"
#include "search/replaceengine.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace editor {
class EditorControl;
}

namespace editing {

class Highlighter : public QObject {
    Q_OBJECT
public:
    // NOTE: indicators from 8 up belong to the container; the lexer draws none of them.
    static constexpr int kSearchIndicator = 10; // clear of the check's squiggles (8, 9)
    static constexpr int kWordIndicator = 11;
    static constexpr int kIdleMs = 300;
    static constexpr long kMarginLines = 40;

    explicit Highlighter(editor::EditorControl *editor, QObject *parent = nullptr);

    // The search whose matches are marked; nullopt for none.
    void set_search(const QString &text, search::PatternOptions options);
    void clear_search();

    // One idle pass at once (the timer calls it).
    void update_marks();

private:
    void on_update_ui(int updated);
    void markWordAtCaret(long start, long end);
    // Starts the search over [start, end) in the background; its marks replace the last ones.
    void markSearch(long start, long end);
    void clearRange(int indicator, long start, long end);

    editor::EditorControl *m_editor;
    QTimer m_idle;
    std::shared_ptr<const search::TextPattern> m_search;
    BackgroundSearch m_background;
    // The search gave up (Boost's match limits): it is not run again until the search changes.
    bool m_searchGaveUp = false;
    // A pass came while the search still ran: one more when it ends.
    bool m_passWaiting = false;
    // The ranges marked by the last pass, cleared by the next.
    long m_wordStart = 0;
    long m_wordEnd = 0;
    long m_searchStart = 0;
    long m_searchEnd = 0;
};

} // namespace editing
