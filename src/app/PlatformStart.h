#pragma once

#include <QtGlobal>

// Opening the window system: when no platform plugin can start (no X display,
// no Wayland compositor), Qt prints a long explanation and aborts with a core
// dump. While a guard lives, that end becomes one line of the program's own,
// then what Qt said on the way (its reason: which display or plugin failed),
// and exit status 1; Qt's messages are held back until the platform is up,
// then passed on as usual.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

private:
    QtMessageHandler m_previous;
};

// The one line said when no display can be reached.
const char* NoDisplayMessage();

// Narrows the platforms Qt will try to those that have a display to talk to:
// the user's QT_QPA_PLATFORM list without X when no X display is named and
// without Wayland when no compositor's socket is there; with no list, Wayland
// when there is a compositor but no X display (whatever Qt's build takes as default). Returns
// false when nothing is left, so that trying is pointless.
bool ChooseDisplayPlatform();
