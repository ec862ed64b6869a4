#pragma once

class QWidget;

namespace rv {

// Greys a widget and everything in it: values kept on screen after the link is gone must not
// pass for live ones, yet stay readable (they are what the technician looks at after a loss).
// The widget's own painting is untouched; it is drawn grey and dimmed until the look is taken off.
void setStaleLook(QWidget *widget, bool stale);
bool hasStaleLook(const QWidget *widget);

} // namespace rv
