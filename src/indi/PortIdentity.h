#pragma once

#include "core/DeviceIdentity.h"
#include "core/DeviceIdentityReader.h"

#include <QString>

// Who the device at the driver's port is, so that a lost unit is taken back
// only when it is the same device again. As the window tells devices apart
// (the same USB adapter; a pseudo-terminal or built-in port only as the very
// node that was lost), except that a port given as a link is that link's
// device whatever it leads to again: a name chosen for the unit, as udev's
// /dev/serial/by-id names and a rule's /dev/focuser are.
DeviceIdentity IdentifyPortDevice(const QString& port, const DeviceIdentitySources& sources = {});
