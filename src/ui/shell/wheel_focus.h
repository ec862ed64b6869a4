#pragma once

class QWidget;

namespace rv {

// For a value control on a scrolling page (drop-down, spin box, port selector): it takes focus
// only by a click or Tab, never by the wheel, and a wheel turned over it while it is not focused
// scrolls the page instead of changing its value. Applied where each such control is created.
void wheelOnlyWhenFocused(QWidget *control);

} // namespace rv
