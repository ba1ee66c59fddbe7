#pragma once
// The bottom page "调试": the call stack, the selected frame's variables, the watch expressions
// and the evaluate line. It only shows and asks; the controller answers.

#include "debugger/debugsession.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace debugger {

class DebugPage : public QWidget {
    Q_OBJECT
public:
    // Item data roles of the value trees.
    static constexpr int kHandleRole = Qt::UserRole + 1; // int: the module's handle, or -1
    static constexpr int kOffsetRole = Qt::UserRole + 2; // qint64: where a "还有 N 项" row goes on
    static constexpr int kLoadedRole = Qt::UserRole + 3; // bool: the children have been asked for

    explicit DebugPage(QWidget *parent = nullptr);

    // The parts are made when the page is first shown or used: hidden at start-up, they would
    // cost the first screen the time to lay out and measure four headed views.
    QTreeWidget *stackTree() const { return parts().stack; }
    QTreeWidget *variablesTree() const { return parts().variables; }
    QTreeWidget *watchTree() const { return parts().watches; }
    QLineEdit *evaluateLine() const { return parts().evaluate; }
    QPlainTextEdit *resultBox() const { return parts().result; }
    QLabel *stateLabel() const { return m_state; }
    // The state line whole; the label shows it elided to its width.
    QString stateText() const { return m_stateText; }

    // fileNames: how each frame's file is shown (its name, or a new document's title).
    void showStack(const QList<Frame> &stack, const QStringList &fileNames);
    int selectedFrame() const;
    // The variables of the selected frame (replacing those shown).
    void showVariables(const Variables &variables);
    // The value shown for a variable of the selected frame, by name; none when not listed.
    std::optional<QString> variableValue(const QString &name) const;
    void showWatchValue(int row, const std::optional<VarNode> &value, const QString &error);
    QStringList watches() const;
    // Children under an item of either value tree.
    static void showChildren(QTreeWidgetItem *parent, const Children &children);
    // A value row: name, value, and whether it can be expanded.
    static void fill(QTreeWidgetItem *item, const VarNode &node);
    void showResult(const QString &text);
    void showState(const QString &text);
    // No script is stopped: values are cleared.
    void clear();

signals:
    void frameSelected(int frame);
    // An item with a handle was expanded, or a "还有 N 项" row was activated.
    void expandRequested(QTreeWidgetItem *item);
    void watchAdded(const QString &expression);
    void evaluateRequested(const QString &expression);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Parts {
        QTreeWidget *stack = nullptr;
        QTreeWidget *variables = nullptr;
        QTreeWidget *watches = nullptr;
        QLineEdit *watchLine = nullptr;
        QLineEdit *evaluate = nullptr;
        QPlainTextEdit *result = nullptr;
    };
    const Parts &parts() const;
    void makeParts();
    bool partsMade() const { return m_parts.stack != nullptr; }
    void addWatch();
    void elideState();

    QLabel *m_state;
    Parts m_parts;
    QString m_stateText;
};

} // namespace debugger
