#pragma once
// The program's help page: our Chinese text with the keyboard shortcuts of the window's real
// commands, so the table never lists a key the program does not have.

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QMenuBar;
class QTextBrowser;

namespace help {

struct ShortcutRow {
    QString group;    // the menu it is in; "" for a command only a key reaches
    QString command;  // the action's text without '&' and a trailing "…"
    QString shortcut; // every key of the action, in the platform's own words, "；"-separated
};

// The commands that have keys: those of the menu bar's menus (submenus under their menu) in menu
// order, then those of extra not found in a menu. Each action once.
QList<ShortcutRow> shortcut_rows(const QMenuBar *menuBar, const QList<QAction *> &extra);

// The page: the help text with the table of rows and the places of the settings file and the
// function library filled in.
QString help_page_html(const QList<ShortcutRow> &rows, const QString &settingsFile,
                       const QStringList &libraryFiles);

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    void setPage(const QString &html);
    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};

} // namespace help
