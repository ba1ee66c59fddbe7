#include "app/startup.h"

#include "app/icons.h"
#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "platform/fonts.h"
#include "platform/programstyle.h"
#include "recovery/recoverycontroller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace app {

CommandLine parse_command_line(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tarvolen：Perl 脚本编辑器"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("文件"), QStringLiteral("要打开的 Perl 脚本"),
                                 QStringLiteral("[文件...]"));
    CommandLine result;
    if (!parser.parse(arguments)) {
        result.exitNow = true;
        result.exitCode = 2;
        result.error = parser.errorText() + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(help)) {
        result.exitNow = true;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.exitNow = true;
        result.output = QStringLiteral("tarvolen %1\n").arg(QCoreApplication::applicationVersion());
        return result;
    }
    result.files = parser.positionalArguments();
    return result;
}

bool install_qt_translations(QCoreApplication &application) {
    auto *translator = new QTranslator(&application);
    // The program speaks Chinese whatever the locale, so Qt's own texts do too.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

namespace {

void name_program(const QString &version) {
    // Names the settings file (~/.config/Tarvolen/Tarvolen.conf) for every QSettings().
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationVersion(version);
}

// Only one face of the CJK font file is loaded and kept in memory (each costs several MiB and a few
// milliseconds at start-up); its Chinese glyphs are those of its proportional sibling.
void use_one_chinese_face() {
    QFont f = QApplication::font();
    f.setFamilies({f.family(), QString::fromLatin1(platform::kChineseFace)});
    QApplication::setFont(f);
}

// Calls back once after the first paint of a widget.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *widget, std::function<void()> then)
        : QObject(widget), m_then(std::move(then)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && m_then) {
            // After the paint has finished.
            QTimer::singleShot(0, this, [then = std::move(m_then)] { then(); });
            m_then = nullptr;
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

int run_program(int argc, char *argv[], const QString &version,
                const std::function<void(MainWindow &)> &whenShown) {
    CommandLine commandLine;
    {
        // --help and --version need no display: the arguments are read before any window system.
        QCoreApplication probe(argc, argv);
        name_program(version);
        commandLine = parse_command_line(QCoreApplication::arguments());
    }
    if (commandLine.exitNow) {
        std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
        std::fputs(commandLine.error.toLocal8Bit().constData(), stderr);
        return commandLine.exitCode;
    }

    QApplication application(argc, argv);
    name_program(version);
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvolen"));
    QApplication::setStyle(new platform::ProgramStyle);
    use_one_chinese_face();
    MainWindow window; // Files named on the command line replace the last session.
    if (commandLine.files.isEmpty())
        window.restore_session();
    // Once the window is on the screen: what a crashed run left is offered, then this run keeps
    // its copies.
    new FirstPaint(window.codeEditor()->view()->viewport(), [&window, whenShown] {
        if (whenShown)
            whenShown(window);
        // Nothing on the first screen needs them: Qt's own Chinese texts show in dialogs and
        // context menus, the picture in the task bar.
        install_qt_translations(*qApp);
        QApplication::setWindowIcon(icons::programIcon());
        window.recovery()->offer_recovery();
        window.recovery()->start();
        // The session too, so that a crash does not lose which files were open.
        auto *sessionTimer = new QTimer(&window);
        QObject::connect(sessionTimer, &QTimer::timeout, &window,
                         [&window] { window.save_session(); });
        sessionTimer->start(recovery::RecoveryController::kIntervalMs);
    });
    window.show(); // A failure is reported; the other files still open.
    window.open_files(commandLine.files);
    return application.exec();
}

} // namespace app
