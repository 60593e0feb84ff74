#include "DeviceIdentity.h"

#include <QFileInfo>

bool SameDevice(const DeviceIdentity& before, const DeviceIdentity& now)
{
    if (before.kind == DeviceIdentity::Kind::None || now.kind != before.kind) return false;
    switch (before.kind) {
    case DeviceIdentity::Kind::None: return false;
    case DeviceIdentity::Kind::StableName: return now.stableName == before.stableName;
    case DeviceIdentity::Kind::Usb:
        if (now.vendor != before.vendor || now.product != before.product || now.serial != before.serial)
            return false;
        // Two adapters of one make without serial numbers differ only by where
        // they are plugged in.
        return !before.serial.isEmpty() || now.socket == before.socket;
    case DeviceIdentity::Kind::Node:
        return now.deviceNumber == before.deviceNumber && now.madeAtNs == before.madeAtNs &&
               now.owner == before.owner;
    }
    return false;
}

namespace {
// Short enough for the status line in DejaVu Sans, the widest face it meets:
// the serial number is what the port menu shows the user, the numbers of
// make and socket where there is none.
QString describeAdapter(const DeviceIdentity& device)
{
    if (!device.serial.isEmpty()) return QStringLiteral("USB adapter ") + device.serial;
    return QStringLiteral("USB %1:%2 at %3").arg(device.vendor, device.product, device.socket);
}
} // namespace

QString DescribeDevice(const DeviceIdentity& device)
{
    switch (device.kind) {
    case DeviceIdentity::Kind::None: return device.path;
    case DeviceIdentity::Kind::StableName:
        if (!device.vendor.isEmpty()) return describeAdapter(device);
        // The by-id folder goes without saying, and the status line is narrow.
        return QFileInfo(device.stableName).fileName();
    case DeviceIdentity::Kind::Usb: return describeAdapter(device);
    case DeviceIdentity::Kind::Node: return QStringLiteral("the lost ") + device.path;
    }
    return device.path;
}
