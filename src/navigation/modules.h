#pragma once
// Where a module's file is: the folders a document's modules are looked for in (its own folder,
// its lib/, the `use lib` folders written in it, the run settings' include folders, perl's own
// @INC), and perl's @INC asked once per perl without blocking.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

class QProcess;

namespace navigation {

// "File::Basename" -> "File/Basename.pm"; empty for a name that is no module name.
QString module_file_name(const QString &module);

// The folders of the `use lib` lines of a script, made absolute: $FindBin::Bin and
// $FindBin::RealBin (and their short forms) stand for the script's folder, relative folders
// count from it.
QStringList use_lib_folders(const QByteArray &text, const QString &scriptFolder);

// The folders to look in, first to last, without repeats.
QStringList module_folders(const QString &scriptFolder, const QStringList &useLib,
                           const QStringList &includeFolders, const QStringList &inc);

// The first file of the module in the folders.
std::optional<QString> find_module(const QString &module, const QStringList &folders);

// perl's @INC, asked once per perl program and kept; concurrent questions share one process.
class IncPaths : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;

    explicit IncPaths(QObject *parent = nullptr);
    ~IncPaths() override;

    // The folders when known (an empty list when perl could not answer).
    std::optional<QStringList> cached(const QString &perl) const;
    // Starts asking perl (a program path) unless it is known or asked already; ready() follows
    // from the event loop.
    void request(const QString &perl);

signals:
    void ready(const QString &perl);

private:
    void finish(const QString &perl, const QStringList &folders);

    QHash<QString, QStringList> m_known;
    QHash<QString, QProcess *> m_asking;
};

} // namespace navigation
