// Keeps a window inside the usable area of its screen: no window the program opens may be larger
// than the screen's available area (the menu bar and the Dock left out), whatever size it asks
// for when it opens or later (a dialog that grows to its table, the main window that widens for
// its preview). Content that does not fit then scrolls or shrinks inside the window.
#pragma once

#include <QRect>

class QWidget;

namespace velmor {

// Clamps `window` (a top-level widget) to the available area of the screen it opens on now, and
// keeps it clamped whenever it is shown or resized later. Its frame counts: the title bar stays
// on screen. Calling it again for the same window does nothing more.
void fit_to_screen(QWidget* window);

// The available area of the screen `window` is on, or will open on: its own screen once it has
// one, else its parent window's, else the primary screen. Empty when there is no screen at all.
QRect available_area_for(const QWidget* window);

}  // namespace velmor
