#pragma once

#include "SerialDevices.h"

#include <QString>

// Pointing "COM n" at a device: the link <config>/ZelmarFocus/ports/COMn.
// Nothing outside that folder is ever written, and only links are replaced
// or removed there; a file the user put in their place stays.

// Makes COMn lead to the device; false when the folder cannot be made or a
// file that is no link stands in the way.
bool LinkPortToDevice(int portNumber, const QString& configFolder, const QString& devicePath);

// Removes the link of COMn, so that it opens /dev/ttyS<n-1> again; false when
// a file that is no link stands there.
bool ForgetPortDevice(int portNumber, const QString& configFolder);

bool PortHasLink(int portNumber, const QString& configFolder);

// The device COMn opens now, as the user should see it: where its link points
// (also when that is gone), else /dev/ttyS<n-1>.
QString PortTarget(int portNumber, const QString& configFolder);

// What the list entry opens now: "COM 3 → /dev/ttyUSB0, FT232R USB UART,
// serial A1234567", or "COM 2 → /dev/ttyS1, no device".
QString PortToolTip(int portNumber, const QString& configFolder, const QList<SerialDevice>& devices);

// A device as the port menu lists it: path, description, maker, serial number
// and stable name, as far as they are known.
QString DeviceMenuText(const SerialDevice& device);
