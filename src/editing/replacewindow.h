#pragma once
// The "替换" window: find and replace texts, the option boxes and three buttons. It only says what
// the user asked for; the owner searches and replaces, and shows its outcome here.

#include "search/replaceengine.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace editing {

// The controls as they stand at the moment of a click.
struct ReplaceRequest {
    QString findText;
    QString replacement;
    search::PatternOptions options;
    bool inSelection = false;
};

class ReplaceWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReplaceWindow(QWidget *parent = nullptr);

    ReplaceRequest request() const;
    void setFindText(const QString &text);
    void setInSelection(bool on);
    // The outcome of the last click (a count, not found, an error).
    void showMessage(const QString &text, bool error);
    QString message() const;

signals:
    void findNextRequested(const editing::ReplaceRequest &request);
    void replaceRequested(const editing::ReplaceRequest &request);
    void replaceAllRequested(const editing::ReplaceRequest &request);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_findBox;
    QLineEdit *m_replaceBox;
    QCheckBox *m_matchCaseBox;
    QCheckBox *m_wholeWordBox;
    QCheckBox *m_regexBox;
    QCheckBox *m_inSelectionBox;
    QPushButton *m_findNextButton;
    QPushButton *m_replaceButton;
    QPushButton *m_replaceAllButton;
    QLabel *m_messageLabel;
};

} // namespace editing
