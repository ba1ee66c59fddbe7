#pragma once
// Top-level windows whose size is an outer size, frame included.

class QWidget;

namespace platform {

// NOTE: a window manager reports a window's frame only after the window is mapped, and may change
// it later, so an outer size set before that would count the frame twice or not at all. From now
// on, whenever the frame of window changes, its client area gives way so that the outer size
// stays what it was; the layout then equals the one after a resize to the same outer size.
void keep_outer_size(QWidget *window);

} // namespace platform
