#pragma once
// Accessible names, so screen readers and test tools can find every control.

class QWidget;

namespace platform {

// Gives root and each control below it without an accessible name its Chinese control name
// (objectName); Qt's own inner parts ("qt_..." names) and unnamed widgets are left alone.
void name_controls_for_accessibility(QWidget *root);

} // namespace platform
