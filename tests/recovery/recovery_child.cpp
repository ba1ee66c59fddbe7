// Started by the recovery test: opens the files named on its command line, types into the first
// one and into a new text, keeps their copies in the recovery folder, says "ready" and waits to
// be killed.
//   recovery_child ROOT FILE...

#include "app/mainwindow.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "recovery/recoverycontroller.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    app::MainWindow window;
    window.show();
    if (window.documents()->open_files(args.mid(2)) != args.size() - 2)
        return 3;
    recovery::RecoveryController *recovery = window.recovery(args[1]);
    if (!recovery->start())
        return 4;
    documents::DocumentSet *set = window.documentSet();
    editor::EditorControl *editor = window.codeEditor();
    set->setCurrent(set->at(0));
    editor->send(QsciScintillaBase::SCI_DOCUMENTEND);
    editor->addText(QStringLiteral("print \"改动\";").toUtf8());
    // Leaving it keeps its copy; the new text's copy comes from the timer's work, done now.
    window.documents()->new_document();
    editor->addText(QStringLiteral("my $新 = 1;").toUtf8());
    recovery->save_now();
    recovery->flush();
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
