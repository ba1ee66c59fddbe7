/*
 * Passes the command line and built-in version to app::run_program.
 */
#include "app/startup.h"

int main(int argc, char *argv[]) {
    return app::run_program(argc, argv, QStringLiteral(TARVOLEN_VERSION));
}
