#pragma once
// The "首选项" dialog: shows preferences and gives back the edited ones; "恢复默认" fills in the
// defaults without saving them.

#include "editing/preferences.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QSpinBox;

namespace editing {

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(const Preferences &current, QWidget *parent = nullptr);

    Preferences preferences() const;
    void setPreferences(const Preferences &p);

private:
    QFontComboBox *m_editorFont;
    QSpinBox *m_editorFontSize;
    QFontComboBox *m_outputFont;
    QSpinBox *m_outputFontSize;
    QSpinBox *m_tabWidth;
    QCheckBox *m_indentWithSpaces;
    QCheckBox *m_showWhiteSpace;
    QCheckBox *m_showLineEnds;
    QCheckBox *m_wrapLines;
    QCheckBox *m_highlightCurrentLine;
    QCheckBox *m_autoCompletion;
    QSpinBox *m_completionMinLength;
    QComboBox *m_colours;
    QCheckBox *m_classicIndentation;
    QComboBox *m_reviewSeverity;
};

} // namespace editing
