#include "assist/codeassist.h"

#include "assist/harvest.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"

namespace assist {

namespace {

constexpr long kIndentStep = 4;

} // namespace

CodeAssist::CodeAssist(editor::EditorControl *editor, platform::StatusBar *status, QObject *parent)
    : QObject(parent), m_editor(editor), m_status(status) {
    connect(m_editor, &editor::EditorControl::charAdded, this, &CodeAssist::on_char_added);
    // Keys go on to the component, except an Enter that accepted an open popup here.
    m_editor->addKeyDownHandler(
        [this](int key, int modifiers) { return on_editor_key_down(key, modifiers); });
}

void CodeAssist::rebuild_word_list(const QByteArray &text) {
    m_words.rebuild(text);
}

void CodeAssist::disable_auto_hint() {
    m_autoHintDisabled = true;
}

void CodeAssist::on_char_added(const QByteArray &utf8) {
    if (m_status)
        m_status->set_status(2, QStringLiteral("是否保存：假"));
    m_typed.add_character(utf8);
    if (!m_autoHintDisabled)
        show_completion();
}

bool CodeAssist::on_editor_key_down(int key, int modifiers) {
    if (key == editor::key::Backspace) {
        // Runs before the component deletes anything, whatever lies left of the caret.
        m_typed.remove_last_character();
        if (!m_autoHintDisabled)
            show_completion();
    } else if (key == editor::key::Enter) {
        const long b = m_editor->lineFromPosition(m_editor->currentPos());
        harvest_variables(m_editor->lineText(b));
        // NOTE: an open popup remembers where its prefix starts as a position, and re-indenting
        // the line shifts the prefix: accepting afterwards would replace the wrong bytes. So an
        // Enter that the component would take as "accept" accepts first and is used up here, and
        // an Enter it ignores closes the popup before the indentation moves the text.
        if (m_editor->send(QsciScintillaBase::SCI_AUTOCACTIVE)) {
            if ((modifiers & (editor::key::CtrlBit | editor::key::AltBit)) == 0) {
                m_editor->send(QsciScintillaBase::SCI_AUTOCCOMPLETE);
                indent_after_opening_line(b);
                return false;
            }
            const std::optional<long> columns = indentation_after_opening_line(b);
            if (columns && *columns != m_editor->lineIndentation(b))
                m_editor->send(QsciScintillaBase::SCI_AUTOCCANCEL);
        }
        indent_after_opening_line(b);
    }
    return true;
}

void CodeAssist::show_completion() {
    const QByteArray &typed = m_typed.bytes();
    if (typed.isEmpty())
        return;
    const QByteArray offer = m_words.offer(typed);
    // NOTE: the typed length counts UTF-8 bytes, as the component's positions do.
    m_editor->sendString(QsciScintillaBase::SCI_AUTOCSHOW, static_cast<unsigned long>(typed.size()),
                         offer.constData());
    emit completionOffered(offer);
}

void CodeAssist::harvest_variables(const QByteArray &lineText) {
    assist::harvest_variables(m_words, lineText);
}

std::optional<long> CodeAssist::indentation_after_opening_line(long b) const {
    // The bound counts from b to the end of the document; it limits the search upwards.
    const long k = m_editor->lineCount() - b;
    for (long i = 1; i <= k; ++i) {
        const long d = b - i;
        if (d < 0)
            break; // a negative line has no text and never qualifies
        if (is_opening_line(m_editor->lineText(d)))
            return m_editor->lineIndentation(d) + kIndentStep;
    }
    return std::nullopt;
}

void CodeAssist::indent_after_opening_line(long b) {
    if (const std::optional<long> columns = indentation_after_opening_line(b))
        m_editor->send(QsciScintillaBase::SCI_SETLINEINDENTATION, static_cast<unsigned long>(b),
                       *columns);
}

} // namespace assist
