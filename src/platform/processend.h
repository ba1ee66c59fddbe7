#pragma once
// Letting go of a child process without waiting for it.

class QProcess;

namespace platform {

// Deletes process without blocking: a finished one at once (later), a running one is killed and
// reaped when its end comes through the event loop, held by the application so that its owner
// may go first. The caller disconnects it from itself beforehand.
void let_go_of_process(QProcess *process);

} // namespace platform
