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

    QLabel *findLabel;
    QLineEdit *findTextBox;
    QPushButton *findNextButton;
    QPushButton *cancelButton; // has no action
    QCheckBox *matchCaseBox;
    QCheckBox *regexBox;
    QGroupBox *directionGroup;
    QRadioButton *upButton;
    QRadioButton *downButton;

signals:
    void findNextRequested(const search::FindRequest &request);

private:
    void init_find_window();
    void on_find_text_changed();
};

} // namespace search
