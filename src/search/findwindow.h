#pragma once
// The Find window: find text, case and regular-expression boxes, direction. It keeps its state
// in its controls and only says what the user asked for; the controller searches.

#include <QString>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace search {

// What one click of "查找下一个" asks for, read from the controls at the moment of the click.
struct FindRequest {
    QString text;
    bool matchCase = false;
    bool regularExpression = false;
    bool down = true;
};

class FindWindow : public QWidget {
    Q_OBJECT
public:
    explicit FindWindow(QWidget *parent = nullptr);

    // The controls as they stand now.
    FindRequest request() const;
    // Fills in the find text, selected so that typing replaces it.
    void setFindText(const QString &text);

signals:
    void findNextRequested(const search::FindRequest &request);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init_find_window();
    void on_find_text_changed();

    QLabel *m_findLabel;
    QLineEdit *m_findTextBox;
    QPushButton *m_findNextButton;
    QPushButton *m_cancelButton;
    QCheckBox *m_matchCaseBox;
    QCheckBox *m_regexBox;
    QGroupBox *m_directionGroup;
    QRadioButton *m_upButton;
    QRadioButton *m_downButton;
};

} // namespace search
