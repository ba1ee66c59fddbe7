#include "assist/codeassist.h"

#include "assist/harvest.h"
#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "platform/statusbar.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <algorithm>

namespace assist {

namespace {

constexpr long kIndentStep = 4;
// NOTE: the popup's default type separator '?' is part of Perl names such as "$?", so the kind
// numbers follow a byte that no word contains.
constexpr char kTypeSeparator = '\x1e';
constexpr int kPictureSize = 14;

QImage kindPicture(WordKind kind) {
    static const struct {
        QColor colour;
        char letter;
    } looks[] = {{},
                 {QColor(40, 90, 200), 'f'},
                 {QColor(130, 60, 170), 'm'},
                 {QColor(30, 130, 60), 'k'},
                 {QColor(200, 110, 0), 'v'}};
    const auto &look = looks[static_cast<int>(kind)];
    QImage image(kPictureSize, kPictureSize, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look.colour);
    p.drawRoundedRect(QRectF(0.5, 0.5, kPictureSize - 1, kPictureSize - 1), 3, 3);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QString(QLatin1Char(look.letter)));
    return image;
}

} // namespace

CodeAssist::CodeAssist(editor::EditorControl *editor, platform::StatusBar *status, QObject *parent)
    : QObject(parent), m_editor(editor), m_status(status) {
    m_disableAutoHintAction = new QAction(QStringLiteral("关闭自动提示"), this);
    connect(m_disableAutoHintAction, &QAction::triggered, this, &CodeAssist::disable_auto_hint);
    for (const QByteArray &word : QByteArray(editor::kKeywordSet0).split(' '))
        m_keywords.insert(word);
    m_classicIndent = QSettings().value(kClassicIndentKey, false).toBool();
    connect(m_editor, &editor::EditorControl::charAdded, this, &CodeAssist::on_char_added);
    // Keys go on to the component, except an Enter that accepted an open popup here.
    m_editor->addKeyDownHandler(
        [this](int key, int modifiers) { return on_editor_key_down(key, modifiers); });
}

void CodeAssist::register_kind_pictures() {
    // Drawn at the first popup, not at start-up: the pictures need a font of their own.
    if (m_picturesRegistered)
        return;
    m_picturesRegistered = true;
    m_editor->send(QsciScintillaBase::SCI_AUTOCSETTYPESEPARATOR, kTypeSeparator);
    for (WordKind kind :
         {WordKind::Function, WordKind::ModuleFunction, WordKind::Keyword, WordKind::Variable}) {
        const QImage image = kindPicture(kind);
        // NOTE: the Qt port takes the picture as a QImage, not as raw RGBA bytes.
        m_editor->view()->SendScintilla(QsciScintillaBase::SCI_REGISTERRGBAIMAGE,
                                        static_cast<unsigned long>(kind), image);
    }
}

void CodeAssist::rebuild_word_list(const QByteArray &text) {
    m_words.rebuild(without_operator_words(text));
}

void CodeAssist::disable_auto_hint() {
    m_autoHintDisabled = true;
}

void CodeAssist::on_char_added(const QByteArray &utf8) {
    if (m_status)
        m_status->set_status(2, QStringLiteral("是否保存：假"));
    m_typed.add_character(utf8);
    if (!m_classicIndent) {
        // NOTE: the component reports each byte of the line end it inserted; the last one ends it.
        const bool crOnly =
            m_editor->send(QsciScintillaBase::SCI_GETEOLMODE) == QsciScintillaBase::SC_EOL_CR;
        if (utf8 == (crOnly ? "\r" : "\n"))
            indent_new_line();
        else if (utf8 == "}" || utf8 == ")" || utf8 == "]")
            outdent_closing_bracket();
    }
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
                if (m_classicIndent)
                    indent_after_opening_line(b);
                return false;
            }
            if (!m_classicIndent)
                return true; // the new line is indented once the component has made it
            const std::optional<long> columns = indentation_after_opening_line(b);
            if (columns && *columns != m_editor->lineIndentation(b))
                m_editor->send(QsciScintillaBase::SCI_AUTOCCANCEL);
        }
        if (m_classicIndent)
            indent_after_opening_line(b);
    }
    return true;
}

void CodeAssist::set_completion(bool on, int minimumLength) {
    m_completionOn = on;
    m_completionMinLength = std::max(1, minimumLength);
}

void CodeAssist::show_completion() {
    const QByteArray &typed = m_typed.bytes();
    if (typed.isEmpty() || !m_completionOn ||
        (m_completionMinLength > 1 && QString::fromUtf8(typed).size() < m_completionMinLength)) {
        // The component would not hide a popup of names found by meaning by itself.
        if (m_autoHideOff) {
            m_autoHideOff = false;
            m_editor->send(QsciScintillaBase::SCI_AUTOCCANCEL);
            m_editor->send(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, 1);
        }
        return;
    }
    QByteArray offer = m_words.offer(typed);
    const bool wordsMatch = !offer.isEmpty();
    bool meaningOnly = false;
    if (m_meaningLookup && std::any_of(typed.begin(), typed.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        })) {
        const QList<QByteArray> names = m_meaningLookup(QString::fromUtf8(typed));
        for (const QByteArray &name : names)
            offer += name + ' ';
        meaningOnly = !wordsMatch && !names.isEmpty();
    }
    // NOTE: the component hides a popup in which nothing starts with the typed text, and then
    // selects nothing; names found by meaning never do, so they are shown with that off and the
    // first one selected.
    if (meaningOnly != m_autoHideOff) {
        m_autoHideOff = meaningOnly;
        m_editor->send(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, meaningOnly ? 0 : 1);
    }
    register_kind_pictures();
    const QByteArray marked = mark_word_kinds(offer, m_keywords, kTypeSeparator);
    // NOTE: the typed length counts UTF-8 bytes, as the component's positions do.
    m_editor->sendString(QsciScintillaBase::SCI_AUTOCSHOW, static_cast<unsigned long>(typed.size()),
                         marked.constData());
    // NOTE: after this handler the component matches the typed text against the popup once more
    // and clears the selection; so the first name is selected once the key is done with.
    if (meaningOnly)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_autoHideOff && m_editor->send(QsciScintillaBase::SCI_AUTOCACTIVE) &&
                    m_editor->send(QsciScintillaBase::SCI_AUTOCGETCURRENT) < 0)
                    m_editor->send(QsciScintillaBase::SCI_LINEDOWN); // moves the selection
            },
            Qt::QueuedConnection);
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

namespace {

char closerOf(char opener) {
    return opener == '{' ? '}' : opener == '(' ? ')' : opener == '[' ? ']' : '\0';
}

} // namespace

void CodeAssist::indent_new_line() {
    using SB = QsciScintillaBase;
    const long line = m_editor->lineFromPosition(m_editor->currentPos());
    if (line < 1)
        return;
    const QByteArray before = m_editor->lineText(line - 1).trimmed();
    const char last = before.isEmpty() ? '\0' : before.back();
    const long base = m_editor->lineIndentation(line - 1);
    const long step =
        m_editor->send(SB::SCI_GETINDENT) > 0 ? m_editor->send(SB::SCI_GETINDENT) : kIndentStep;
    const bool opens = closerOf(last) != '\0';
    const auto l = static_cast<unsigned long>(line);
    m_editor->send(SB::SCI_SETLINEINDENTATION, l, opens ? base + step : base);
    long caret = m_editor->send(SB::SCI_GETLINEINDENTPOSITION, l);
    // Enter between a pair ("{|}"): the closing bracket gets a line of its own, back at the
    // opening line's indentation, and the caret stays on the indented line between them.
    if (opens && caret < m_editor->length() &&
        m_editor->send(SB::SCI_GETCHARAT, static_cast<unsigned long>(caret)) == closerOf(last)) {
        const long eolMode = m_editor->send(SB::SCI_GETEOLMODE);
        const char *eol = eolMode == SB::SC_EOL_CRLF ? "\r\n"
                          : eolMode == SB::SC_EOL_CR ? "\r"
                                                     : "\n";
        m_editor->sendString(SB::SCI_INSERTTEXT, static_cast<unsigned long>(caret), eol);
        m_editor->send(SB::SCI_SETLINEINDENTATION, l + 1, base);
    }
    caret = m_editor->send(SB::SCI_GETLINEINDENTPOSITION, l);
    m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(caret), caret);
}

void CodeAssist::outdent_closing_bracket() {
    using SB = QsciScintillaBase;
    const long bracket = m_editor->currentPos() - 1;
    const long line = m_editor->lineFromPosition(bracket);
    const auto l = static_cast<unsigned long>(line);
    // Only a bracket typed as the first character of its line.
    if (m_editor->send(SB::SCI_GETLINEINDENTPOSITION, l) != bracket)
        return;
    // NOTE: brace matching compares styles, so the text up to the bracket must be styled.
    m_editor->send(SB::SCI_COLOURISE, 0, bracket + 1);
    const long opening = m_editor->send(SB::SCI_BRACEMATCH, static_cast<unsigned long>(bracket), 0);
    if (opening < 0)
        return;
    m_editor->send(SB::SCI_SETLINEINDENTATION, l,
                   m_editor->lineIndentation(m_editor->lineFromPosition(opening)));
    const long after = m_editor->send(SB::SCI_GETLINEINDENTPOSITION, l) + 1;
    m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(after), after);
}

} // namespace assist
