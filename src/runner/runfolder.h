#pragma once
// The program's own folder for the copies of unsaved text that a run hands to perl: created on
// first use with mode 0700, never a folder of the user's, removed when the program ends.

#include <QString>

namespace runner {

struct RunFolder {
    QString path;   // empty when it could not be created
    QString reason; // why, in Chinese
};

// Under $XDG_RUNTIME_DIR when that is set and usable, otherwise under the system's temporary
// folder. Created once per program run; a failure is tried again on the next call.
RunFolder private_run_folder();

} // namespace runner
