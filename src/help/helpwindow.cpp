/*
 * Builds the program's help page and shows it in a dialog. shortcut_rows() walks the menus and
 * then the extra actions, gathering a row for each action that has keys; help_page_html() puts
 * those rows and the file locations into the page read from the resources, and
 * HelpWindow::setPage() displays the HTML it is given. A single set of seen actions runs through
 * the whole walk, so an action met twice gives one row.
 */
#include "help/helpwindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <mutex>

// The page's text is a resource of the program's static library, registered only when named.
static void registerHelpResources() {
    // Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside help.
    Q_INIT_RESOURCE(tarvolen);
}

namespace help {

namespace {

QString commandText(const QAction *a) {
    QString text = a->text();
    // "&&" is a literal ampersand; a single '&' only marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // The doubled ampersand is parked as \x01 while the single ones go: "&Save && E&xit…" becomes
    // "Save & Exit".
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    if (text.endsWith(u'…'))
        text.chop(1);
    else if (text.endsWith(QStringLiteral("...")))
        text.chop(3);
    return text;
}

QString keysOf(const QAction *a) {
    QStringList keys;
    for (const QKeySequence &key : a->shortcuts())
        if (!key.isEmpty())
            keys << key.toString(QKeySequence::NativeText);
    return keys.join(QStringLiteral("；"));
}

void collect(const QMenu *menu, const QString &group, QSet<const QAction *> &seen,
             QList<ShortcutRow> &rows) {
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator() || seen.contains(a))
            continue;
        seen.insert(a);
        if (a->menu()) {
            // An action that opens a submenu gets no row itself; its text extends the group, as in
            // "文件 → 导出".
            collect(a->menu(), group + QStringLiteral(" → ") + commandText(a), seen, rows);
            continue;
        }
        if (const QString keys = keysOf(a); !keys.isEmpty())
            rows.append({group, commandText(a), keys});
    }
}

QString row(const QString &first, const QString &second, const QString &third,
            const char *cell = "td") {
    // The arguments are inserted in one pass, so a "%1" inside a command's text is not replaced in
    // turn; the escaping keeps "<" and "&" from being read as markup.
    return QStringLiteral("<tr><%4>%1</%4><%4>%2</%4><%4>%3</%4></tr>")
        .arg(first.toHtmlEscaped(), second.toHtmlEscaped(), third.toHtmlEscaped(),
             QLatin1String(cell));
}

} // namespace

QList<ShortcutRow> shortcut_rows(const QMenuBar *menuBar, const QList<QAction *> &extra) {
    QList<ShortcutRow> rows;
    QSet<const QAction *> seen;
    if (menuBar)
        for (const QAction *top : menuBar->actions())
            if (top->menu())
                collect(top->menu(), commandText(top), seen, rows);
    for (const QAction *a : extra) {
        // Menus go first, so an action also listed in extra keeps its menu as group. Null pointers
        // are skipped.
        if (!a || seen.contains(a))
            continue;
        seen.insert(a);
        if (const QString keys = keysOf(a); !keys.isEmpty())
            rows.append({QString(), commandText(a), keys});
    }
    return rows;
}

QString help_page_html(const QList<ShortcutRow> &rows, const QString &settingsFile,
                       const QStringList &libraryFiles) {
    static std::once_flag registered;
    // The resource has to be registered before the page is opened, and once per process is enough.
    std::call_once(registered, registerHelpResources);
    QFile file(QStringLiteral(":/help/help.html"));
    // If the page cannot be opened, the text stays empty, both replacements find no marker and the
    // result is empty.
    QString page = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();

    QString table =
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">") +
        row(QStringLiteral("菜单"), QStringLiteral("命令"), QStringLiteral("快捷键"), "th");
    for (const ShortcutRow &r : rows)
        table += row(r.group.isEmpty() ? QStringLiteral("（仅快捷键）") : r.group, r.command,
                     r.shortcut);
    table += QStringLiteral("</table>");
    page.replace(QStringLiteral("<!--SHORTCUTS-->"), table);

    QString places = QStringLiteral("<ul><li>设置文件：%1</li>")
                         .arg(QDir::toNativeSeparators(settingsFile).toHtmlEscaped());
    for (const QString &path : libraryFiles)
        places += QStringLiteral("<li>函数库：%1</li>")
                      .arg(QDir::toNativeSeparators(path).toHtmlEscaped());
    places +=
        QStringLiteral("<li>函数库的查找顺序：当前文件夹下的 data/，程序所在文件夹下的 data/，"
                       "个人数据文件夹 ~/.local/share/Tarvolen/，最后是系统的数据文件夹；"
                       "修改随程序安装的函数库时，保存到个人数据文件夹。</li></ul>");
    page.replace(QStringLiteral("<!--LOCATIONS-->"), places);
    return page;
}

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent), m_browser(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("帮助窗口"));
    setWindowTitle(QStringLiteral("Tarvolen 帮助"));
    m_browser->setObjectName(QStringLiteral("帮助内容"));
    // External links go to the system's handler instead of being loaded in the browser widget.
    m_browser->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 560);
}

void HelpWindow::setPage(const QString &html) {
    m_browser->setHtml(html);
}

} // namespace help
