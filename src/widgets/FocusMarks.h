#pragma once

class QWidget;

// Keeps the style's focus mark drawn on whichever control of the window has
// the keyboard, from the moment the window is shown, not only after the Tab
// key has first been pressed in it. Qt forgets this each time a window is shown.
void ShowFocusMarks(QWidget* window);
