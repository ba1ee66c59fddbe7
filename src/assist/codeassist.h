#pragma once
// Completion while typing and Enter-key assistance, wired to the code editor's events.

#include "assist/typedword.h"
#include "assist/wordlist.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}

class QAction;

namespace assist {

// The settings key of the written Enter rule (the ended line re-indented, the new line in
// column 0) instead of indentation that follows the code; off by default.
inline const QString kClassicIndentKey = QStringLiteral("原有的缩进方式");

class CodeAssist : public QObject {
    Q_OBJECT
public:
    CodeAssist(editor::EditorControl *editor, platform::StatusBar *status,
               QObject *parent = nullptr);
    // Replaces the completion word list by the words of the text.
    void rebuild_word_list(const QByteArray &text);

    // Handlers of the editor's character-added and key-down events.
    void on_char_added(const QByteArray &utf8);
    // Returns whether the component still gets the key (false only when it was used up here).
    bool on_editor_key_down(int key, int modifiers);

    // Offers the words that begin with the typed word in the editor's popup.
    void show_completion();
    void harvest_variables(const QByteArray &lineText);
    // Indents line b 4 columns deeper than the nearest opening line above it, within the bound.
    void indent_after_opening_line(long b);
    // The indentation indent_after_opening_line would give line b, if any.
    std::optional<long> indentation_after_opening_line(long b) const;

    // Indentation that follows the code: the new line after Enter, a closing bracket typed first.
    void indent_new_line();
    void outdent_closing_bracket();
    bool classicIndentation() const { return m_classicIndent; }
    void set_classic_indentation(bool on) { m_classicIndent = on; }
    // The popup while typing: on or off, and how many characters come before it offers words.
    void set_completion(bool on, int minimumLength);

    // Names whose descriptions fit a typed word that is not plain ASCII (typing 排序 offers sort),
    // best first; offered after the words of the list. Unset, nothing is looked up.
    using MeaningLookup = std::function<QList<QByteArray>(const QString &typed)>;
    void set_meaning_lookup(MeaningLookup lookup) { m_meaningLookup = std::move(lookup); }

    const WordList &wordList() const { return m_words; }
    const QByteArray &typedWord() const { return m_typed.bytes(); }
    bool autoHintDisabled() const { return m_autoHintDisabled; }
    // "关闭自动提示", for the window's menu.
    QAction *disableAutoHintAction() const { return m_disableAutoHintAction; }

public slots:
    void disable_auto_hint();

signals:
    // Each popup request, with the words offered (possibly none, then nothing shows).
    void completionOffered(const QByteArray &words);

private:
    QAction *m_disableAutoHintAction;
    void register_kind_pictures();

    editor::EditorControl *m_editor;
    platform::StatusBar *m_status;
    WordList m_words;
    QSet<QByteArray> m_keywords;
    TypedWord m_typed;
    bool m_autoHintDisabled = false;
    bool m_classicIndent = false;
    bool m_completionOn = true;
    int m_completionMinLength = 1;
    MeaningLookup m_meaningLookup;
    bool m_picturesRegistered = false;
    bool m_autoHideOff = false; // while a popup offers only names no typed prefix matches
};

} // namespace assist
