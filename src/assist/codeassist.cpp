#include "assist/codeassist.h"

namespace assist {

CodeAssist::CodeAssist(editor::EditorControl *, platform::StatusBar *, QObject *parent)
    : QObject(parent) {}
void CodeAssist::rebuild_word_list(const QByteArray &) {}
void CodeAssist::disable_auto_hint() {}

} // namespace assist
