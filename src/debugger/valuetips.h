#pragma once
// While the debugged script is stopped, the mouse resting on a variable in the editor shows its
// value in a tip: the value the page 调试 shows for this stop when it lists the variable, else
// the variable evaluated in the selected frame.

#include "debugger/debugsession.h"

#include <QObject>
#include <QString>
#include <functional>

namespace editor {
class EditorControl;
}

namespace debugger {

class DebugPage;

class ValueTips : public QObject {
    Q_OBJECT
public:
    // session: the stopped session, or nullptr.
    ValueTips(editor::EditorControl *editor, DebugPage *page,
              std::function<DebugSession *()> session, QObject *parent);

    // The page shows the variables of this frame for the current stop (-1: of an earlier one).
    void variablesShown(int frame);
    // The script went on or ended: a value tip shown is no longer true.
    void hide();
    // The text of the tip shown; empty when none.
    QString tip() const { return m_tip; }

private:
    void onDwell(int position);
    // The variable named at a position ("$i", "@list" for $list[0]), or empty.
    QString variableAt(long position) const;
    void show(long position, const QString &text);

    editor::EditorControl *m_editor;
    DebugPage *m_page;
    std::function<DebugSession *()> m_session;
    int m_variablesFrame = -1;
    long m_dwellAt = -1; // where the mouse rests, while it does
    QString m_tip;
};

} // namespace debugger
