#pragma once
// Chinese help at the caret: a call tip while typing a call to a library entry, the same tip when
// the mouse rests on a name, and the name under the caret for F1.

#include "help/helpentry.h"

#include <QObject>

namespace editor {
class EditorControl;
}

class QAction;

namespace help {

class CallTips : public QObject {
    Q_OBJECT
public:
    // enabled: whether typing may open tips (false once the automatic hints are turned off).
    CallTips(editor::EditorControl *editor, HelpIndex *index, std::function<bool()> enabled,
             QObject *parent = nullptr);

    bool isHover() const { return m_kind == Kind::Hover; }
    // The form the open tip highlights (what SCI_CALLTIPSETHLT was given).
    QByteArray highlightedForm() const {
        return m_tip.text.mid(m_tip.highlightStart, m_tip.highlightEnd - m_tip.highlightStart);
    }
    // The library name at position (in code, not in a string or comment), or empty.
    QByteArray name_at(long position) const;

    // Handlers of the editor's events.
    void on_char_added(const QByteArray &utf8);
    bool on_key_down(int key, int modifiers);
    void on_update_ui(int updated);
    void on_dwell_start(int position);
    void on_dwell_end();

    static constexpr int kDwellMilliseconds = 500;

    // "当前函数说明" (F1): asks for the library entry of the name at the caret.
    QAction *helpAction() const { return m_helpAction; }

signals:
    // F1 with this name at the caret (empty when there is none).
    void helpRequested(const QByteArray &name);

private:
    QAction *m_helpAction;
    enum class Kind { None, Call, Hover };

    // Opens the call tip for the name that ends at nameEnd, the call's arguments starting at
    // argumentsStart; false when the library has no usage for it.
    bool open_call(long nameEnd, long argumentsStart);
    void show(long at, const HelpEntry &entry, int argumentsTyped, Kind kind);
    void update_highlight();
    void close();
    void sync();
    void resume();
    bool in_code(long position) const;
    QByteArray range(long from, long to) const;

    editor::EditorControl *m_editor;
    HelpIndex *m_index;
    std::function<bool()> m_enabled;
    Kind m_kind = Kind::None;
    HelpEntry m_entry;         // the entry the open tip shows
    CallTip m_tip;             // the tip shown, with its highlighted range
    long m_tipAt = 0;          // where the tip stands
    long m_argumentsStart = 0; // first position after "(" or the space that opened the call
    long m_line = 0;
    int m_argumentsShown = -1;
};

} // namespace help
