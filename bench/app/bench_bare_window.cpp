// The yardstick: a bare Qt window with a QScintilla editor holding the same file, Perl lexer on.
//   bench_bare_window FILE

#include "firstpaint.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qsciscintilla.h>

namespace {
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] { report_shown(); });
        return false;
    }
};
} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    auto *editor = new QsciScintilla(&window);
    editor->setLexer(new QsciLexerPerl(editor));
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (file.open(QIODevice::ReadOnly))
            editor->setText(QString::fromUtf8(file.readAll()));
    }
    window.setCentralWidget(editor);
    window.resize(840, 640);
    PaintWatch watch;
    editor->viewport()->installEventFilter(&watch);
    window.show();
    return application.exec();
}
