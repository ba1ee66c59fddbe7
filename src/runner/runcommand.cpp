/*
 * Turns run settings into the program, argv, folder and environment of a run, or into the first
 * problem found. build_run_command lets check_settings refuse bad settings before it looks at the
 * script and assembles the command; build_check_command takes that result and adds the options of
 * a syntax check. Checking and building derive folders and lines through the same helpers, so a
 * change to how a field is read belongs in the helper, or the two would disagree about what was
 * checked.
 */
#include "runner/runcommand.h"

#include "runner/arguments.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace runner {

namespace {

RunProblem problem(RunField field, const QString &message) {
    return {field, message, -1};
}

// Paths, arguments and environment entries reach the system as NUL-terminated strings, so a NUL
// inside one would silently cut it short.
bool hasNul(const QString &s) {
    return s.contains(QChar(u'\0'));
}

// A folder as given, relative ones taken from base.
QString absoluteIn(const QString &base, const QString &path) {
    // With base /home/u/work, "../lib" becomes /home/u/lib, while an absolute path ignores base.
    // cleanPath works on the text alone and does not follow symbolic links.
    return QDir::cleanPath(QDir(base).absoluteFilePath(path));
}

std::optional<RunProblem> checkFolder(RunField field, const QString &what, const QString &folder) {
    const QFileInfo info(folder);
    if (!info.exists())
        return problem(field, QStringLiteral("%1“%2”不存在").arg(what, folder));
    if (!info.isDir())
        return problem(field, QStringLiteral("%1“%2”不是文件夹").arg(what, folder));
    // For a folder, execute permission is the right to enter it.
    if (!info.isExecutable())
        return problem(field, QStringLiteral("%1“%2”无法进入（没有权限）").arg(what, folder));
    return std::nullopt;
}

// The non-blank lines with their 1-based line numbers.
QList<std::pair<int, QString>> usedLines(const QStringList &lines) {
    // Numbers count the blank lines too, so messages match what the user sees: "", "lib", " ", "t"
    // gives (2, "lib") and (4, "t"). The text stays untrimmed because blanks in an environment
    // value matter; callers that want a path trim it themselves.
    QList<std::pair<int, QString>> used;
    for (int i = 0; i < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty())
            used.append({i + 1, lines.at(i)});
    return used;
}

struct Variable {
    QString name;
    QString value;
};

// Sets *fault whenever it returns nothing. The first "=" divides the line, so "  OPTS=a=b " gives
// the name "OPTS" and the value "a=b " with its last blank; "OPTS=" gives an empty value and is
// accepted.
std::optional<Variable> parseVariable(int number, const QString &line, RunProblem *fault) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) {
        *fault = problem(RunField::Environment,
                         QStringLiteral("第 %1 行环境变量“%2”缺少“=”，应写作 NAME=VALUE")
                             .arg(number)
                             .arg(line.trimmed()));
        return std::nullopt;
    }
    // Blanks before the name are layout; the value is kept exactly as typed.
    const QString name = line.left(equals).trimmed();
    if (name.isEmpty()) {
        *fault = problem(RunField::Environment,
                         QStringLiteral("第 %1 行环境变量没有名字：“%2”").arg(number).arg(line));
        return std::nullopt;
    }
    // The name is already trimmed, so this finds blanks inside it: "export A=1" is refused, as its
    // name would be "export A".
    for (const QChar c : name) {
        if (c.isSpace()) {
            *fault =
                problem(RunField::Environment,
                        QStringLiteral("第 %1 行环境变量的名字“%2”含有空白").arg(number).arg(name));
            return std::nullopt;
        }
    }
    if (hasNul(line)) {
        *fault = problem(RunField::Environment,
                         QStringLiteral("第 %1 行环境变量含有空字符").arg(number));
        return std::nullopt;
    }
    return Variable{name, line.mid(equals + 1)};
}

} // namespace

std::optional<QString> resolve_perl(const QString &perl, const QString &workingFolder,
                                    RunProblem *fault) {
    const QString given = perl.trimmed();
    if (given.isEmpty() || hasNul(given)) {
        *fault = problem(RunField::Perl, QStringLiteral("没有指定 Perl 程序"));
        return std::nullopt;
    }
    QString path;
    // The slash alone decides: "perl" is looked up in PATH even if the working folder holds a file
    // of that name, while "./perl" is taken from that folder. The PATH is this program's own; a
    // PATH line in the settings' environment does not change which perl is found.
    if (!given.contains(u'/')) {
        path = QStandardPaths::findExecutable(given);
        if (path.isEmpty()) {
            *fault = problem(RunField::Perl,
                             QStringLiteral("在 PATH 中找不到 Perl 程序“%1”").arg(given));
            return std::nullopt;
        }
    } else {
        path = absoluteIn(workingFolder, given);
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        *fault = problem(RunField::Perl, QStringLiteral("Perl 程序“%1”不存在").arg(path));
        return std::nullopt;
    }
    // Asked before isExecutable(), which is also true of a folder one may enter.
    if (info.isDir()) {
        *fault =
            problem(RunField::Perl, QStringLiteral("Perl 程序“%1”是文件夹，不是程序").arg(path));
        return std::nullopt;
    }
    if (!info.isExecutable()) {
        *fault = problem(RunField::Perl,
                         QStringLiteral("Perl 程序“%1”不可执行（没有执行权限）").arg(path));
        return std::nullopt;
    }
    return path;
}

std::optional<RunProblem> check_settings(const RunSettings &settings, const QString &documentFile) {
    const SplitArguments split = split_arguments(settings.arguments);
    if (!split.ok())
        return RunProblem{RunField::Arguments, QStringLiteral("参数中") + split.error,
                          split.quoteIndex};
    if (hasNul(settings.arguments))
        return problem(RunField::Arguments, QStringLiteral("参数中不能含有空字符"));

    // The folder is settled and checked before perl and the include folders, because their
    // relative paths start from it.
    const QString folder = absoluteIn(default_working_folder(documentFile),
                                      settings.effective_working_folder(documentFile));
    if (hasNul(folder))
        return problem(RunField::WorkingFolder, QStringLiteral("工作文件夹的名字含有空字符"));
    if (auto fault = checkFolder(RunField::WorkingFolder, QStringLiteral("工作文件夹"), folder))
        return fault;

    RunProblem fault;
    if (!resolve_perl(settings.perl, folder, &fault))
        return fault;

    for (const auto &[number, line] : usedLines(settings.includeFolders)) {
        const QString include = absoluteIn(folder, line.trimmed());
        if (hasNul(include))
            return problem(RunField::IncludeFolders,
                           QStringLiteral("第 %1 行包含文件夹的名字含有空字符").arg(number));
        if (auto bad = checkFolder(RunField::IncludeFolders, QStringLiteral("包含文件夹"), include))
            return bad;
    }
    // Only the fault matters here; the parsed variables are thrown away and build_run_command
    // parses the lines again.
    for (const auto &[number, line] : usedLines(settings.environment))
        if (!parseVariable(number, line, &fault))
            return fault;
    return std::nullopt;
}

BuiltCommand build_run_command(const RunSettings &settings, const QString &documentFile,
                               const QString &scriptFile, const QProcessEnvironment &base) {
    BuiltCommand built;
    if (auto fault = check_settings(settings, documentFile)) {
        built.problem = fault;
        return built;
    }
    const QFileInfo script(scriptFile);
    if (scriptFile.isEmpty() || !script.exists()) {
        built.problem = problem(
            RunField::Script,
            QStringLiteral("脚本文件“%1”不存在（可能已被删除或移走），没有运行").arg(scriptFile));
        return built;
    }
    if (!script.isFile()) {
        built.problem =
            problem(RunField::Script, QStringLiteral("“%1”不是脚本文件，没有运行").arg(scriptFile));
        return built;
    }

    RunCommand command;
    command.workingFolder = absoluteIn(default_working_folder(documentFile),
                                       settings.effective_working_folder(documentFile));
    RunProblem unused;
    command.program = *resolve_perl(settings.perl, command.workingFolder, &unused);
    command.words = split_arguments(settings.arguments).words;
    // A script in the working folder is named as a terminal there would name it, so $0 and
    // __FILE__ read the same as they do there; elsewhere it needs its full path.
    const bool inFolder =
        script.canonicalPath() == QFileInfo(command.workingFolder).canonicalFilePath();
    command.script = inFolder ? script.fileName() : script.absoluteFilePath();

    // Each folder is one argv word joined to its -I, so blanks in its name need no quoting. Being
    // absolute, it still names the same folder after the script changes directory.
    for (const auto &[number, line] : usedLines(settings.includeFolders))
        command.argv << QStringLiteral("-I") + absoluteIn(command.workingFolder, line.trimmed());
    // "--" ends perl's options: a script named "-e" or "-x.pl" is still a script.
    command.argv << QStringLiteral("--") << command.script << command.words;

    command.environment = base;
    // insert() replaces: a line overrides the value in base, and of two lines with the same name
    // the later wins, so "A=1" then "A=2" leaves 2. The other variables of base stay.
    for (const auto &[number, line] : usedLines(settings.environment)) {
        // parseVariable depends on nothing but its input, and check_settings has already passed
        // these same lines, so there is a value here.
        const auto variable = parseVariable(number, line, &unused);
        command.environment.insert(variable->name, variable->value);
    }
    built.command = command;
    return built;
}

BuiltCommand build_check_command(const RunSettings &settings, const QString &documentFile,
                                 const QString &scriptFile, const QProcessEnvironment &base) {
    // A check reads no arguments: a line the run would refuse must not stop the check.
    RunSettings withoutArguments = settings;
    withoutArguments.arguments.clear();
    BuiltCommand built = build_run_command(withoutArguments, documentFile, scriptFile, base);
    if (built.command) {
        QStringList &argv = built.command->argv;
        // The first "--" is the one that ends the options, since only words starting with "-I"
        // come before it. The index is looked up again for the second insert because the first
        // moved it: "-I/x -- a.pl" becomes "-I/x -c -- a.pl", then "-I/x -c -w -- a.pl".
        argv.insert(argv.indexOf(QStringLiteral("--")), QStringLiteral("-c"));
        argv.insert(argv.indexOf(QStringLiteral("--")), QStringLiteral("-w"));
    }
    return built;
}

QString RunCommand::describe() const {
    // One arg() call with all three values fills the places in a single pass, so a "%2" or "%3"
    // inside a path or argument is shown as it is. With chained calls it would be replaced.
    return QStringLiteral("%1 %2（工作文件夹：%3）")
        .arg(quote_argument(program), join_arguments(argv), workingFolder);
}

} // namespace runner
