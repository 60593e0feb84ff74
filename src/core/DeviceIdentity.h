#pragma once

#include <QString>

#include <cstdint>

// What tells one serial device from another that later turns up under the
// same name: a pulled adapter's /dev/ttyUSB0 goes to the next adapter plugged
// in, and a closed pseudo-terminal's number to the next program that asks.
struct DeviceIdentity {
    enum class Kind {
        None,       // nothing there
        StableName, // reached through a name below /dev/serial/by-id, which udev
                    // makes from the adapter's own vendor, product and serial number
        Usb,        // a USB adapter reached by a plain name such as /dev/ttyUSB0
        Node,       // anything else (a pseudo-terminal, a built-in port): its device node
    };
    Kind kind = Kind::None;
    QString path; // the device as it was reached, for the user

    QString stableName; // StableName: the by-id name

    // Usb; for StableName too where the name leads to a USB adapter, for the user only.
    QString vendor;  // idVendor, such as 0403
    QString product; // idProduct, such as 6001
    QString serial;  // serial number; empty for adapters that have none
    QString socket;  // the USB device's place on the bus (1-1.2), for adapters without one

    // Node: the device number, and when the kernel made the node. A node is made
    // anew each time its device appears, so a reused number has a later time.
    std::uint64_t deviceNumber = 0;
    std::int64_t madeAtNs = 0;
    std::uint32_t owner = 0;
};

// Whether the device now there is the one that was there before. Nothing
// known before means no device can be taken for it.
bool SameDevice(const DeviceIdentity& before, const DeviceIdentity& now);

// The device as the user can recognise it, short enough for the status line:
// the adapter's serial number (or make and socket), else the stable name
// without its folder, or the node that was there.
QString DescribeDevice(const DeviceIdentity& device);
