/*
 * Turns a Perl module name into a file by trying a list of folders in order. use_lib_folders reads
 * folders out of the script's text, module_folders joins them with the other sources, and
 * find_module takes the first folder that has the file. IncPaths supplies perl's own folders:
 * request starts perl, finish stores the answer, and ready tells the owner that cached now has it.
 */
#include "navigation/modules.h"

#include "platform/processend.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace navigation {

QString module_file_name(const QString &module) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_]\\w*(::\\w+)*$"));
    if (!name.match(module).hasMatch())
        return {};
    return QString(module).replace(QStringLiteral("::"), QStringLiteral("/")) +
           QStringLiteral(".pm");
}

// Works on the text alone, without running perl: the list between "use lib" and the next semicolon
// is picked apart into quoted strings and qw words. Lines that start with # do not match, as only
// blanks may stand before "use".
QStringList use_lib_folders(const QByteArray &text, const QString &scriptFolder) {
    QStringList folders;
    static const QRegularExpression useLib(QStringLiteral("^\\s*use\\s+lib\\s+([^;]*);"),
                                           QRegularExpression::MultilineOption);
    // "dir", 'dir', or qw with any of its usual delimiters.
    static const QRegularExpression item(QStringLiteral(
        "\"([^\"]*)\"|'([^']*)'|qw\\s*(?:\\(([^)]*)\\)|\\[([^\\]]*)\\]|\\{([^}]*)\\}|/([^/]*)/)"));
    const QString source = QString::fromUtf8(text);
    auto add = [&](QString folder) {
        for (const char *bin :
             {"$FindBin::RealBin", "$FindBin::Bin", "${FindBin::Bin}", "$RealBin", "$Bin"})
            folder.replace(QLatin1String(bin), scriptFolder);
        if (folder.isEmpty() || folder.contains(QLatin1Char('$')))
            return; // another variable: not known before the script runs
        // With the script in /w/app, "$FindBin::Bin/../lib" becomes /w/app/../lib and is cleaned
        // to /w/lib; a plain "lib" becomes /w/app/lib.
        const QString absolute = QDir::cleanPath(QDir(scriptFolder).absoluteFilePath(folder));
        if (!folders.contains(absolute))
            folders << absolute;
    };
    for (auto m = useLib.globalMatch(source); m.hasNext();) {
        const QString list = m.next().captured(1);
        for (auto i = item.globalMatch(list); i.hasNext();) {
            const auto part = i.next();
            if (part.hasCaptured(1) || part.hasCaptured(2)) {
                add(part.hasCaptured(1) ? part.captured(1) : part.captured(2));
                continue;
            }
            // Groups 3 to 6 are the four qw delimiters, of which one match fills just one; qw(lib
            // t/lib) adds two folders.
            for (int words = 3; words <= 6; ++words)
                if (part.hasCaptured(words))
                    for (const QString &word : part.captured(words).split(
                             QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                        add(word);
        }
    }
    return folders;
}

QStringList module_folders(const QString &scriptFolder, const QStringList &useLib,
                           const QStringList &includeFolders, const QStringList &inc) {
    QStringList all;
    auto add = [&](const QString &folder) {
        if (folder.isEmpty() || folder == QLatin1String("."))
            return;
        const QString clean = QDir::cleanPath(folder);
        // Compared after cleaning, so /w/lib and /w/lib/ count as one. The first mention keeps its
        // place, which matters because find_module stops at the first hit.
        if (!all.contains(clean))
            all << clean;
    };
    if (!scriptFolder.isEmpty()) {
        add(scriptFolder);
        add(scriptFolder + QStringLiteral("/lib"));
    }
    for (const QStringList *list : {&useLib, &includeFolders, &inc})
        for (const QString &folder : *list)
            add(folder);
    return all;
}

std::optional<QString> find_module(const QString &module, const QStringList &folders) {
    const QString file = module_file_name(module);
    if (file.isEmpty())
        return std::nullopt;
    for (const QString &folder : folders) {
        const QFileInfo info(folder + QLatin1Char('/') + file);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return std::nullopt;
}

IncPaths::IncPaths(QObject *parent) : QObject(parent) {}

IncPaths::~IncPaths() {
    // The lambdas on these processes capture this, so they are cut off before the processes are
    // let go.
    for (QProcess *process : std::as_const(m_asking)) {
        process->disconnect(this);
        platform::let_go_of_process(process);
    }
}

std::optional<QStringList> IncPaths::cached(const QString &perl) const {
    const auto it = m_known.constFind(perl);
    // No value means not answered yet; an empty list is an answer too, and request will not ask
    // again after it.
    if (it == m_known.constEnd())
        return std::nullopt;
    return *it;
}

void IncPaths::request(const QString &perl) {
    if (m_known.contains(perl) || m_asking.contains(perl))
        return;
    auto *process = new QProcess(this);
    m_asking.insert(perl, process);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    // A killed process ends as a crash, so finished stores an empty list for it.
    connect(timer, &QTimer::timeout, process, [process] { process->kill(); });
    connect(process, &QProcess::finished, this,
            [this, perl, process](int code, QProcess::ExitStatus status) {
                QStringList folders;
                if (status == QProcess::NormalExit && code == 0)
                    for (const QString &line :
                         QString::fromLocal8Bit(process->readAllStandardOutput())
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                        if (QDir::isAbsolutePath(line))
                            folders << line;
                finish(perl, folders);
            });
    // A process that fails to start never emits finished, so this is the one place that answers
    // for it.
    connect(process, &QProcess::errorOccurred, this, [this, perl](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(perl, {});
    });
    timer->start(kTimeoutMs);
    process->start(perl, {QStringLiteral("-e"), QStringLiteral("print join \"\\n\", @INC")});
}

void IncPaths::finish(const QString &perl, const QStringList &folders) {
    // Taking the entry out makes a second call for the same perl do nothing.
    QProcess *process = m_asking.take(perl);
    if (!process)
        return;
    process->disconnect(this);
    process->deleteLater();
    // Stored before ready is emitted, so a receiver that asks again finds the answer in cached.
    m_known.insert(perl, folders);
    emit ready(perl);
}

} // namespace navigation
