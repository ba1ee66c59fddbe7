/*
 * Builds the form and translates between its controls and a Preferences value. setPreferences()
 * fills the controls, both at the end of construction and for the defaults button, and
 * preferences() reads them back; the two must mirror each other field by field. Nothing is stored
 * from here: the caller takes preferences() and decides what to do with it.
 */
#include "editing/preferencesdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace editing {

namespace {

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression. The names hold non-ASCII characters, hence fromUtf8.
template <typename W> W *named(W *w, const char *name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

// QSpinBox clamps a value set outside its range. The limits passed by the constructor repeat those
// in Preferences::load(); a wider range here would let the user choose a value that the next load
// replaces with the default.
QSpinBox *spin(QWidget *parent, const char *name, int low, int high) {
    auto *box = named(new QSpinBox(parent), name);
    box->setRange(low, high);
    return box;
}

} // namespace

PreferencesDialog::PreferencesDialog(const Preferences &current, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("首选项"));
    auto *form = new QFormLayout(this);
    m_editorFont = named(new QFontComboBox(this), "字体框_代码");
    m_editorFontSize = spin(this, "字号框_代码", 6, 72);
    m_outputFont = named(new QFontComboBox(this), "字体框_输出");
    m_outputFontSize = spin(this, "字号框_输出", 6, 72);
    m_tabWidth = spin(this, "制表符宽度框", 1, 16);
    m_indentWithSpaces =
        named(new QCheckBox(QStringLiteral("用空格缩进"), this), "选择框用空格缩进");
    m_showWhiteSpace = named(new QCheckBox(QStringLiteral("显示空白"), this), "选择框显示空白");
    m_showLineEnds = named(new QCheckBox(QStringLiteral("显示行尾"), this), "选择框显示行尾");
    m_wrapLines = named(new QCheckBox(QStringLiteral("长行自动换行"), this), "选择框自动换行");
    m_highlightCurrentLine =
        named(new QCheckBox(QStringLiteral("突出显示当前行"), this), "选择框突出显示当前行");
    m_autoCompletion = named(new QCheckBox(QStringLiteral("自动补全"), this), "选择框自动补全");
    m_completionMinLength = spin(this, "最短补全长度框", 1, 20);
    m_colours = named(new QComboBox(this), "配色框");
    // The order matters: preferences() and setPreferences() take index 1 as dark.
    m_colours->addItems({QStringLiteral("浅色"), QStringLiteral("深色")});
    m_classicIndentation =
        named(new QCheckBox(QStringLiteral("原有的缩进方式"), this), "选择框原有的缩进方式");
    // Item i stands for severity 5 - i: the gentlest first.
    m_reviewSeverity = named(new QComboBox(this), "审查严重度框");
    m_reviewSeverity->addItems({QStringLiteral("5 温和（只报最严重的问题）"),
                                QStringLiteral("4 严格（默认）"), QStringLiteral("3 苛刻"),
                                QStringLiteral("2 严厉"), QStringLiteral("1 残酷（所有规则）")});

    form->addRow(QStringLiteral("代码字体："), m_editorFont);
    form->addRow(QStringLiteral("代码字号："), m_editorFontSize);
    form->addRow(QStringLiteral("输出字体："), m_outputFont);
    form->addRow(QStringLiteral("输出字号："), m_outputFontSize);
    form->addRow(QStringLiteral("制表符宽度："), m_tabWidth);
    form->addRow(m_indentWithSpaces);
    form->addRow(m_classicIndentation);
    form->addRow(m_showWhiteSpace);
    form->addRow(m_showLineEnds);
    form->addRow(m_wrapLines);
    form->addRow(m_highlightCurrentLine);
    form->addRow(m_autoCompletion);
    form->addRow(QStringLiteral("输入几个字符后提示："), m_completionMinLength);
    form->addRow(QStringLiteral("配色："), m_colours);
    form->addRow(QStringLiteral("代码审查的严格程度："), m_reviewSeverity);
    // Handles later clicks only. toggled is emitted on a change of state, so the state at the
    // start is set in setPreferences().
    connect(m_autoCompletion, &QCheckBox::toggled, m_completionMinLength, &QWidget::setEnabled);

    auto *buttons = named(new QDialogButtonBox(this), "按钮组首选项");
    named(buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole), "按钮确定");
    named(buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole), "按钮取消");
    // A button with ResetRole triggers neither accepted nor rejected, so the dialog stays open and
    // the defaults can still be edited or cancelled. It needs its own connection to clicked.
    QPushButton *defaults =
        named(buttons->addButton(QStringLiteral("恢复默认"), QDialogButtonBox::ResetRole),
              "按钮恢复默认");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, [this] { setPreferences(Preferences()); });
    form->addRow(buttons);
    // Comes last because it writes to every control, and those pointers have no value until they
    // are created above.
    setPreferences(current);
}

// Reads the controls as they stand, whether or not the dialog was accepted, so the caller has to
// check the result of the dialog first.
Preferences PreferencesDialog::preferences() const {
    Preferences p;
    p.editorFont = m_editorFont->currentFont().family();
    p.editorFontSize = m_editorFontSize->value();
    p.outputFont = m_outputFont->currentFont().family();
    p.outputFontSize = m_outputFontSize->value();
    p.tabWidth = m_tabWidth->value();
    p.indentWithSpaces = m_indentWithSpaces->isChecked();
    p.showWhiteSpace = m_showWhiteSpace->isChecked();
    p.showLineEnds = m_showLineEnds->isChecked();
    p.wrapLines = m_wrapLines->isChecked();
    p.highlightCurrentLine = m_highlightCurrentLine->isChecked();
    p.autoCompletion = m_autoCompletion->isChecked();
    // Read even while the box is disabled, so switching completion off does not lose the chosen
    // length.
    p.completionMinLength = m_completionMinLength->value();
    p.darkColours = m_colours->currentIndex() == 1;
    p.classicIndentation = m_classicIndentation->isChecked();
    // Inverse of the mapping in setPreferences(): item 0 gives 5, item 1 gives 4, item 4 gives 1.
    p.reviewSeverity = 5 - m_reviewSeverity->currentIndex();
    return p;
}

void PreferencesDialog::setPreferences(const Preferences &p) {
    // Only the family goes into the font box; the size has its own control.
    m_editorFont->setCurrentFont(QFont(p.editorFont));
    m_editorFontSize->setValue(p.editorFontSize);
    m_outputFont->setCurrentFont(QFont(p.outputFont));
    m_outputFontSize->setValue(p.outputFontSize);
    m_tabWidth->setValue(p.tabWidth);
    m_indentWithSpaces->setChecked(p.indentWithSpaces);
    m_showWhiteSpace->setChecked(p.showWhiteSpace);
    m_showLineEnds->setChecked(p.showLineEnds);
    m_wrapLines->setChecked(p.wrapLines);
    m_highlightCurrentLine->setChecked(p.highlightCurrentLine);
    m_autoCompletion->setChecked(p.autoCompletion);
    m_completionMinLength->setValue(p.completionMinLength);
    // Needed beside the toggled connection: a new check box starts unchecked, so setting it to
    // false emits nothing and the length box would stay enabled.
    m_completionMinLength->setEnabled(p.autoCompletion);
    m_colours->setCurrentIndex(p.darkColours ? 1 : 0);
    m_classicIndentation->setChecked(p.classicIndentation);
    // Expects a severity from 1 to 5, which load() ensures. A 6 would give index -1, which leaves
    // the combo box with no item selected.
    m_reviewSeverity->setCurrentIndex(5 - p.reviewSeverity);
}

} // namespace editing
