#pragma once

#include "DeviceIdentity.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the system tells who a device is; tests point them at folders of their own.
struct DeviceIdentitySources {
    QString sysfsRoot = QStringLiteral("/sys");
    QString stableNameFolder = QStringLiteral("/dev/serial/by-id");
};

// The USB adapter behind a tty (ttyUSB0, ttyACM0), as sysfs below `sysfsRoot`
// tells it: the first folder above the tty's device that has a vendor and a
// product. Nothing when the tty is not on USB or sysfs does not know it.
std::optional<DeviceIdentity> ReadUsbIdentity(const QString& sysfsRoot, const QString& ttyName);

// Who the device at the end of `names` is now: each name the port's link led
// through, the device itself last (as DevicePathsForPort gives them).
DeviceIdentity IdentifyDevice(const QStringList& names, const DeviceIdentitySources& sources);
