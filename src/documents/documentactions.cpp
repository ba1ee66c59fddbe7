/*
 * Builds the actions for the document commands and keeps them in m_actions, from which actions()
 * hands them out. Most come from one helper that ties text, slot and shortcuts together; the two
 * encoding actions are made by hand, as their command takes an argument. The constructor of
 * DocumentCommands calls this, and the pointers are null until then.
 */
#include "documents/documentcommands.h"

// The commands on documents as actions, for the window to place in its menus and toolbar.

#include "platform/commands.h"
#include "text/encoding.h"

#include <QAction>
#include <QActionGroup>

namespace documents {

void DocumentCommands::createActions() {
    // The slot's type is left open because the commands differ in what they return: save_document
    // gives bool, copy gives void.
    auto make = [this](const QString &text, auto slot, const QList<QKeySequence> &keys = {}) {
        return platform::window_command(this, text, this, slot, keys);
    };
    Actions &a = m_actions;
    a.newDocument = make(QStringLiteral("新建"), &DocumentCommands::new_document);
    a.open = make(QStringLiteral("打开"), &DocumentCommands::open_document);
    a.save = make(QStringLiteral("保存"), &DocumentCommands::save_document,
                  {QKeySequence(Qt::CTRL | Qt::Key_S)});
    a.saveAs = make(QStringLiteral("另存为"), &DocumentCommands::save_document_as);
    a.close = make(QStringLiteral("关闭"), &DocumentCommands::close_current,
                   {QKeySequence(Qt::CTRL | Qt::Key_W)});
    a.nextDocument =
        make(QStringLiteral("下一个文件"), &DocumentCommands::next_document,
             {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    // Shift+Tab can arrive as Key_Backtab instead of Key_Tab, so both forms are listed.
    a.previousDocument = make(QStringLiteral("上一个文件"), &DocumentCommands::previous_document,
                              {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                               QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    a.copy =
        make(QStringLiteral("复制"), &DocumentCommands::copy, {QKeySequence(Qt::CTRL | Qt::Key_C)});
    a.paste = make(QStringLiteral("粘贴"), &DocumentCommands::paste,
                   {QKeySequence(Qt::CTRL | Qt::Key_V)});
    a.cut =
        make(QStringLiteral("剪切"), &DocumentCommands::cut, {QKeySequence(Qt::CTRL | Qt::Key_X)});
    a.undo =
        make(QStringLiteral("撤销"), &DocumentCommands::undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    a.redo = make(QStringLiteral("重复"), &DocumentCommands::redo);
    a.timeStamp = make(QStringLiteral("插入当前时间"), &DocumentCommands::insert_time_stamp,
                       {QKeySequence(Qt::Key_F6)});
    a.firstLine = make(QStringLiteral("回到页面首行"), &DocumentCommands::go_to_first_line);
    a.lastLine = make(QStringLiteral("回到页面末行"), &DocumentCommands::go_to_last_line);
    a.encodingUtf8 = new QAction(QStringLiteral("UTF-8"), this);
    a.encodingGbk = new QAction(QStringLiteral("GBK"), this);
    // triggered comes from the user's choice and not from setChecked(), so code can move the check
    // mark without converting the text.
    connect(a.encodingUtf8, &QAction::triggered, this,
            [this] { convert_encoding(text::Encoding::Utf8); });
    connect(a.encodingGbk, &QAction::triggered, this,
            [this] { convert_encoding(text::Encoding::Gbk); });
    // The group is exclusive by default: checking one encoding unchecks the other. The mark moves
    // before convert_encoding can refuse.
    auto *encodings = new QActionGroup(this);
    for (QAction *e : {a.encodingUtf8, a.encodingGbk}) {
        e->setCheckable(true);
        encodings->addAction(e);
    }
}

} // namespace documents
