// The program itself, started as usual, ending as soon as its window is painted.

#include "app/startup.h"
#include "firstpaint.h"

int main(int argc, char *argv[]) {
    return app::run_program(argc, argv, QStringLiteral("bench"),
                            [](app::MainWindow &) { report_shown(); });
}
