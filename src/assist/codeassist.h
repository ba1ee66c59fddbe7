#pragma once
// Completion while typing and Enter-key assistance. Placeholder until code assistance lands.

#include <QByteArray>
#include <QObject>

namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
}

namespace assist {

class CodeAssist : public QObject {
    Q_OBJECT
public:
    CodeAssist(editor::EditorControl *editor, platform::StatusBar *status,
               QObject *parent = nullptr);
    // Replaces the completion word list by the words of the text.
    void rebuild_word_list(const QByteArray &text);

public slots:
    void disable_auto_hint();
};

} // namespace assist
