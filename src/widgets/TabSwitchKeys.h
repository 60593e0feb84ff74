#pragma once

class QWidget;
class TabControl;

// Ctrl+Tab brings the next tab to the front and Ctrl+Shift+Tab the previous
// one, wrapping round, wherever the keyboard focus is in the window; the
// keyboard is then on the tab strip. The keyboard order of the controls is
// left as it is.
void AddTabSwitchKeys(QWidget* window, TabControl* tabs);
