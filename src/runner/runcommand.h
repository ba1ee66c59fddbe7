#pragma once
// What a run starts: perl, its argv, its folder and its environment, built from the run settings
// and checked before anything starts. The program is started directly with this argv: the
// user's arguments never pass through a shell.

#include "runner/runsettings.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace runner {

// The settings field a problem belongs to, so a dialog can show it beside that field.
enum class RunField { Arguments, WorkingFolder, Perl, IncludeFolders, Environment, Script };

struct RunProblem {
    RunField field = RunField::Script;
    QString message;         // in Chinese, naming the value at fault
    qsizetype position = -1; // for Arguments: the QString index of the quote left open
};

struct RunCommand {
    QString program;   // perl, as an absolute path
    QStringList argv;  // [-Ifolder...] -- SCRIPT ARGS...
    QString script;    // the script as perl is given it (a name in the working folder or a path)
    QStringList words; // the user's arguments
    QString workingFolder;
    QProcessEnvironment environment;

    // One line saying what runs, for the run panel's header: perl, the script, the arguments
    // (quoted as a shell would need them) and the folder.
    QString describe() const;
};

// The perl of the settings as an absolute path, resolved like a terminal in workingFolder would:
// a bare name through PATH, a relative path from workingFolder. A problem when it is missing or
// cannot be executed. Whether it is really perl is asked by PerlProbe.
std::optional<QString> resolve_perl(const QString &perl, const QString &workingFolder,
                                    RunProblem *problem);

// Every field of the settings checked, the script aside; the first problem found.
std::optional<RunProblem> check_settings(const RunSettings &settings, const QString &documentFile);

struct BuiltCommand {
    std::optional<RunCommand> command;
    std::optional<RunProblem> problem; // set exactly when command is not
};

// The command for documentFile's settings. scriptFile is the file perl runs: the document's file
// itself, or its temporary copy for a document without one (documentFile empty). base is the
// environment the additions go into.
BuiltCommand
build_run_command(const RunSettings &settings, const QString &documentFile,
                  const QString &scriptFile,
                  const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment());

// The syntax check of the same run: the same perl, folder, include folders and environment, with
// argv [-Ifolder...] -c -w -- SCRIPT, so perl's messages name the script as the run's do. For
// unsaved text, scriptFile is the file the text was written to; the arguments play no part.
BuiltCommand
build_check_command(const RunSettings &settings, const QString &documentFile,
                    const QString &scriptFile,
                    const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment());

} // namespace runner
