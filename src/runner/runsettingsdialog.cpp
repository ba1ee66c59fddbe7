/*
 * Shows the run settings of one document in a form and closes with them only when they pass every
 * check. The perl named in the form is queried in the background, at opening and again when it
 * changes, and the answer is kept together with the text it was asked for. OK collects the fields,
 * checks them, and compares that text with the current one; if the answer is outstanding, it sets
 * a flag and returns, and the arriving answer runs OK again. The accepted settings change only at
 * the very end, so a refused or cancelled dialog still reports those it was opened with.
 */
#include "runner/runsettingsdialog.h"

#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace runner {

namespace {

// Inverse of toLines, except that trailing blank lines do not survive the round trip.
QString fromLines(const QStringList &lines) {
    return lines.join(u'\n');
}

// The lines of a text box, without trailing blank lines.
QStringList toLines(const QPlainTextEdit *edit) {
    // An empty box splits into one empty string, which the loop removes, giving an empty list.
    // Blank lines between others are kept.
    QStringList lines = edit->toPlainText().split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// Returns the widget it was given, so that creating, naming and storing fit in one expression.
// Without an accessible name the widget's own is left alone.
template <typename W> W *named(W *widget, const char *name, const QString &accessible = {}) {
    widget->setObjectName(QString::fromUtf8(name));
    if (!accessible.isEmpty())
        widget->setAccessibleName(accessible);
    return widget;
}

} // namespace

// The order matters: fill writes into the widgets buildControls makes, and probePerl reads the
// perl and folder fields that fill has set. The probe is connected before it starts so its answer
// is not missed.
RunSettingsDialog::RunSettingsDialog(const RunSettings &settings, const QString &documentFile,
                                     QWidget *parent)
    : QDialog(parent), m_documentFile(documentFile), m_accepted(settings) {
    setObjectName(QStringLiteral("窗口_运行设置"));
    setWindowTitle(QStringLiteral("运行设置"));
    buildControls();
    fill(settings);
    connect(&m_probe, &PerlProbe::finished, this, &RunSettingsDialog::onProbed);
    probePerl();
}

RunSettingsDialog::~RunSettingsDialog() {
    // NOTE: ~QDialog hides the dialog, which takes the focus from the perl field and so finishes
    // its editing: that must not reach this half-destroyed object and ask for a version.
    m_perlEdit->disconnect(this);
}

void RunSettingsDialog::buildControls() {
    auto *form = new QFormLayout;
    // A field, and under it the line that names what is wrong with it.
    auto addRow = [&](const QString &label, const char *labelName, QWidget *field,
                      QWidget *focusTarget, RunField which, const char *problemName) {
        auto *caption = named(new QLabel(label, this), labelName);
        // The field and the focus target differ for perl, where the field is a container holding
        // the line edit, a button and the version.
        caption->setBuddy(focusTarget);
        auto *problem = named(new QLabel(this), problemName);
        problem->setWordWrap(true);
        problem->setStyleSheet(QStringLiteral("color: #c00000;"));
        problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
        problem->hide();
        // showProblem, clearProblems and problemText find the label by field through this table,
        // so a field without a row has no message.
        m_problemLabels.insert(which, problem);
        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(field);
        column->addWidget(problem);
        form->addRow(caption, column);
    };

    const QString argumentsLabel = QStringLiteral("参数");
    m_argumentsBox = named(new QComboBox(this), "组合框_参数", argumentsLabel);
    m_argumentsBox->setEditable(true);
    // Otherwise Enter would add the typed text to the list, which is meant to hold only lines that
    // were accepted.
    m_argumentsBox->setInsertPolicy(QComboBox::NoInsert);
    // The width follows the 40 characters set below, not the longest remembered argument line,
    // which could stretch the dialog.
    m_argumentsBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_argumentsBox->setMinimumContentsLength(40);
    m_argumentsBox->lineEdit()->setObjectName(QStringLiteral("编辑框_参数"));
    m_argumentsBox->lineEdit()->setAccessibleName(argumentsLabel);
    addRow(argumentsLabel, "标签_参数", m_argumentsBox, m_argumentsBox, RunField::Arguments,
           "标签_参数错误");

    const QString folderLabel = QStringLiteral("工作文件夹");
    m_folderEdit = named(new QLineEdit(this), "编辑框_工作文件夹", folderLabel);
    addRow(folderLabel, "标签_工作文件夹", m_folderEdit, m_folderEdit, RunField::WorkingFolder,
           "标签_工作文件夹错误");

    const QString perlLabel = QStringLiteral("Perl 程序");
    auto *perlRow = named(new QWidget(this), "面板_Perl程序");
    auto *perlLayout = new QHBoxLayout(perlRow);
    perlLayout->setContentsMargins(0, 0, 0, 0);
    m_perlEdit = named(new QLineEdit(perlRow), "编辑框_Perl程序", perlLabel);
    m_choosePerlButton =
        named(new QPushButton(QStringLiteral("选择…"), perlRow), "按钮_选择Perl程序");
    m_versionLabel = named(new QLabel(perlRow), "标签_Perl版本");
    // Keeps room for a version even while the label is empty after a failed query, so the perl
    // field does not change width.
    m_versionLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("v5.100.100 ")));
    perlLayout->addWidget(m_perlEdit, 1);
    perlLayout->addWidget(m_choosePerlButton);
    perlLayout->addWidget(m_versionLabel);
    addRow(perlLabel, "标签_Perl程序", perlRow, m_perlEdit, RunField::Perl, "标签_Perl程序错误");

    const QString includeLabel = QStringLiteral("包含文件夹 (-I)");
    m_includeEdit = named(new QPlainTextEdit(this), "编辑框_包含文件夹", includeLabel);
    // Tab moves on to the next field instead of putting a tab character into the text.
    m_includeEdit->setTabChangesFocus(true);
    m_includeEdit->setMaximumHeight(fontMetrics().lineSpacing() * 4 + 12);
    addRow(includeLabel, "标签_包含文件夹", m_includeEdit, m_includeEdit, RunField::IncludeFolders,
           "标签_包含文件夹错误");

    const QString environmentLabel = QStringLiteral("环境变量 (每行 NAME=VALUE)");
    m_environmentEdit = named(new QPlainTextEdit(this), "编辑框_环境变量", environmentLabel);
    m_environmentEdit->setTabChangesFocus(true);
    m_environmentEdit->setMaximumHeight(fontMetrics().lineSpacing() * 4 + 12);
    addRow(environmentLabel, "标签_环境变量", m_environmentEdit, m_environmentEdit,
           RunField::Environment, "标签_环境变量错误");

    const QString saveLabel = QStringLiteral("运行前保存");
    m_saveBox = named(new QCheckBox(saveLabel, this), "选择框_运行前保存", saveLabel);
    form->addRow(QString(), m_saveBox);

    auto *buttons = new QDialogButtonBox(this);
    auto *ok = named(buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole),
                     "按钮_确定");
    named(buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole), "按钮_取消");
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &RunSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RunSettingsDialog::reject);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(buttons);

    connect(m_choosePerlButton, &QPushButton::clicked, this, &RunSettingsDialog::choosePerl);
    // Enter ends editing even when the text is unchanged; the comparison avoids asking again about
    // the same perl.
    connect(m_perlEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_perlEdit->text() != m_probedPerl)
            probePerl();
    });
}

void RunSettingsDialog::fill(const RunSettings &settings) {
    // The items go in before the text, because the first item added to an empty box becomes
    // current and would replace it.
    m_argumentsBox->addItems(settings.recentArguments);
    m_argumentsBox->setEditText(settings.arguments);
    // A default folder appears here as its real path; collect turns it back into the empty string.
    m_folderEdit->setText(settings.effective_working_folder(m_documentFile));
    m_perlEdit->setText(settings.perl);
    m_includeEdit->setPlainText(fromLines(settings.includeFolders));
    m_environmentEdit->setPlainText(fromLines(settings.environment));
    m_saveBox->setChecked(settings.saveBeforeRun);
}

RunSettings RunSettingsDialog::collect() const {
    // Starting from the accepted settings carries over recentArguments, which no single field
    // gives back.
    RunSettings s = m_accepted;
    s.arguments = m_argumentsBox->currentText();
    // For a script in /home/u, both "/home/u/" and an empty field end up as the empty string,
    // while "/tmp" is kept as typed.
    const QString folder = m_folderEdit->text().trimmed();
    // The default folder is kept as "the default", so it follows the script when it moves.
    s.workingFolder =
        folder.isEmpty() ||
                QDir::cleanPath(folder) == QDir::cleanPath(default_working_folder(m_documentFile))
            ? QString()
            : folder;
    // Trimmed just as in probePerl, since accept compares the two texts to tell whether the answer
    // fits.
    s.perl = m_perlEdit->text().trimmed();
    s.includeFolders = toLines(m_includeEdit);
    s.environment = toLines(m_environmentEdit);
    s.saveBeforeRun = m_saveBox->isChecked();
    return s;
}

void RunSettingsDialog::choosePerl() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.filter = QStringLiteral("所有文件|*");
    const QString current = m_perlEdit->text().trimmed();
    const QFileInfo info(current);
    // A bare name such as "perl" has no folder to open, so the chooser starts in /usr/bin;
    // "/opt/p/bin/perl" starts in /opt/p/bin if that exists.
    request.initialDirectory = current.contains(u'/') && info.absoluteDir().exists()
                                   ? info.absolutePath()
                                   : QStringLiteral("/usr/bin");
    request.fileName = current.contains(u'/') ? info.fileName() : QString();
    const auto chosen = platform::dialogs().fileDialog(request);
    if (!chosen)
        return;
    m_perlEdit->setText(*chosen);
    // setText does not emit editingFinished, so the query has to be started here.
    probePerl();
}

void RunSettingsDialog::probePerl() {
    // The text is recorded and the old version dropped before the query starts, so an earlier
    // answer cannot count for the new perl.
    m_probedPerl = m_perlEdit->text().trimmed();
    m_version = {};
    m_probing = true;
    m_versionLabel->setText(QStringLiteral("正在查询版本…"));
    // A relative folder is taken from the default working folder, an absolute one stays as it is,
    // and an empty field gives the default folder itself.
    m_probe.start(m_probedPerl, QDir(default_working_folder(m_documentFile))
                                    .absoluteFilePath(m_folderEdit->text().trimmed()));
}

void RunSettingsDialog::onProbed(const PerlVersion &result) {
    m_probing = false;
    m_version = result;
    m_versionLabel->setText(result.ok() ? result.version : QString());
    QLabel *problem = m_problemLabels.value(RunField::Perl);
    // A failure is shown as soon as it is known, without waiting for OK.
    problem->setText(result.ok() ? QString() : result.error);
    problem->setVisible(!result.ok());
    // The flag is cleared before accept runs, because accept may set it again if the perl text has
    // changed meanwhile. All fields are read and checked afresh then, so edits made while waiting
    // count.
    if (std::exchange(m_acceptWhenProbed, false))
        accept();
}

void RunSettingsDialog::accept() {
    clearProblems();
    RunSettings s = collect();
    // These checks come before any waiting, so a mistake in another field is reported at once.
    if (const auto problem = check_settings(s, m_documentFile)) {
        showProblem(*problem);
        return;
    }
    if (m_probing || m_probedPerl != s.perl) {
        // The answer for this perl is still to come: OK again once it has.
        m_acceptWhenProbed = true;
        // If the query under way is for this very perl, waiting is enough. If "perl" was asked
        // about and the field now says "/opt/perl", a new query starts.
        if (!m_probing || m_probedPerl != s.perl)
            probePerl();
        return;
    }
    // From here on the answer is known to belong to s.perl. The -1 means there is no character
    // position to point at.
    if (!m_version.ok()) {
        showProblem({RunField::Perl, m_version.error, -1});
        return;
    }
    // Done only after every check has passed, so refused argument lines never enter the recent
    // list.
    s.remember_arguments();
    m_accepted = s;
    // The base version closes the dialog with the accepted result; calling this class's own accept
    // would recurse.
    QDialog::accept();
}

QWidget *RunSettingsDialog::fieldOf(RunField field) const {
    switch (field) {
    case RunField::Arguments:
        return m_argumentsBox;
    case RunField::WorkingFolder:
        return m_folderEdit;
    case RunField::Perl:
        return m_perlEdit;
    case RunField::IncludeFolders:
        return m_includeEdit;
    case RunField::Environment:
        return m_environmentEdit;
    case RunField::Script:
        break;
    }
    // RunField::Script has no widget here, so callers must be ready for a null pointer.
    return nullptr;
}

void RunSettingsDialog::showProblem(const RunProblem &problem) {
    // value() yields a null pointer for a field that has no label.
    QLabel *label = m_problemLabels.value(problem.field);
    if (!label)
        return;
    label->setText(problem.message);
    label->show();
    if (QWidget *field = fieldOf(problem.field))
        field->setFocus();
    // Puts the cursor where the argument line went wrong; a negative position means the problem
    // has no particular place.
    if (problem.field == RunField::Arguments && problem.position >= 0)
        m_argumentsBox->lineEdit()->setCursorPosition(int(problem.position));
}

void RunSettingsDialog::clearProblems() {
    for (QLabel *label : std::as_const(m_problemLabels)) {
        // The perl's answer stays until the perl changes.
        if (label == m_problemLabels.value(RunField::Perl) && !m_version.error.isEmpty() &&
            m_probedPerl == m_perlEdit->text().trimmed())
            continue;
        label->clear();
        label->hide();
    }
}

QString RunSettingsDialog::problemText(RunField field) const {
    const QLabel *label = m_problemLabels.value(field);
    // isVisibleTo asks whether the label itself was hidden, so the message is also found while the
    // dialog is not on screen.
    return label && label->isVisibleTo(this) ? label->text() : QString();
}

} // namespace runner
