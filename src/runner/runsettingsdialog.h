#pragma once
// "运行设置…": the run settings of one document, checked before they are taken. OK refuses
// invalid input with the message beside the field at fault; the perl's version is asked in the
// background and shown, and a program that is not perl is refused.

#include "runner/perlprobe.h"
#include "runner/runcommand.h"
#include "runner/runsettings.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace runner {

class RunSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // documentFile: the document's file, empty for a document without one (it decides the
    // default working folder).
    RunSettingsDialog(const RunSettings &settings, const QString &documentFile,
                      QWidget *parent = nullptr);
    ~RunSettingsDialog() override;

    // What OK accepted: the fields, with the argument line first among the recent ones. Before
    // OK, the settings the dialog was opened with.
    RunSettings settings() const { return m_accepted; }

    // The message shown beside a field; empty when it has none.
    QString problemText(RunField field) const;

public slots:
    // OK: checks every field, waits for the perl's version if it is still being asked, and
    // accepts only input that would run.
    void accept() override;

private:
    void buildControls();
    void fill(const RunSettings &settings);
    RunSettings collect() const;
    void choosePerl();
    void probePerl();
    void onProbed(const PerlVersion &result);
    void showProblem(const RunProblem &problem);
    void clearProblems();
    QWidget *fieldOf(RunField field) const;

    QString m_documentFile;
    RunSettings m_accepted;

    QComboBox *m_argumentsBox;
    QLineEdit *m_folderEdit;
    QLineEdit *m_perlEdit;
    QPushButton *m_choosePerlButton;
    QLabel *m_versionLabel;
    QPlainTextEdit *m_includeEdit;
    QPlainTextEdit *m_environmentEdit;
    QCheckBox *m_saveBox;
    QHash<RunField, QLabel *> m_problemLabels;

    PerlProbe m_probe;
    QString m_probedPerl;  // the perl text the last answer is about
    PerlVersion m_version; // that answer
    bool m_probing = false;
    bool m_acceptWhenProbed = false; // OK was pressed while the version was being asked
};

} // namespace runner
