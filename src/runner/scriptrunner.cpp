#include "runner/scriptrunner.h"

#include "editor/editorcontrol.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "runner/outputcapture.h"
#include "runner/scriptfile.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace runner {

using platform::Property;

ScriptRunner::ScriptRunner(editor::EditorControl *editor, QPlainTextEdit *outputBox,
                           platform::TabControl *tabs, QObject *parent)
    : QObject(parent), m_editor(editor), m_outputBox(outputBox), m_tabs(tabs) {}

void ScriptRunner::run_script() {
    // Handlers keep running while a script does, this one included; two runs would share
    // _tmp.pl and fight over the output box.
    if (m_running) {
        platform::message_box(kBusyMessage);
        return;
    }
    if (!m_editor)
        return;

    // The output is decoded as the script was written, even if the document changes meanwhile.
    const text::Encoding encoding = m_editor->encoding();
    const QByteArray script = text::fromDocument(m_editor->text(), encoding);
    if (const std::optional<QString> reason = write_script_file(kScriptFile, script)) {
        platform::message_box(QStringLiteral("无法写入临时脚本文件“%1”：%2")
                                  .arg(QDir::current().absoluteFilePath(kScriptFile), *reason),
                              platform::Buttons::Ok, platform::Icon::Error);
        return;
    }

    QPointer<ScriptRunner> self(this);
    m_running = true;
    const CapturedOutput captured = capture_output(kRunCommand);
    if (!self)
        return;
    m_running = false;

    if (!captured.started) {
        platform::message_box(QStringLiteral("无法启动命令解释器 /bin/sh：%1").arg(captured.error),
                              platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    show_output(decode_output(captured.output.view(), encoding));
    if (!captured.complete)
        platform::message_box(QStringLiteral("脚本的输出太多，内存不足：只显示了前 %1 字节。")
                                  .arg(captured.output.size()),
                              platform::Buttons::Ok, platform::Icon::Error);
}

void ScriptRunner::show_output(const QString &output) {
    if (!m_outputBox || !m_tabs)
        return;
    // NOTE: setPlainText also re-applies the character format over the whole new text, which
    // costs about a third more on large output. Replacing the text through a cursor leaves the
    // format alone; the undo history goes, as with setPlainText.
    QTextDocument *document = m_outputBox->document();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    cursor.insertText(output);
    document->setUndoRedoEnabled(undo);
    m_outputBox->moveCursor(QTextCursor::Start);

    platform::set_property(m_tabs, Property::CurrentPage, kOutputPage);
    platform::set_focus(m_outputBox);
}

} // namespace runner
