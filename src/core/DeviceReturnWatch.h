#pragma once

#include <QString>

// A serial device that went away (an adapter pulled, a cable snagged) is
// looked for again this often, and only while it is missing.
inline constexpr int kDeviceReturnWatchMs = 1000;

// Whether the device at this path (a link to it is followed) is back: there
// as a character device that this user may read and write. Whether another
// program holds it only opening it can tell; a failed open is simply tried
// again at the next look. Nothing is opened here, so that looking changes
// nothing on the line.
bool DeviceHasReturned(const QString& devicePath);
