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

QString DescribeDevice(const DeviceIdentity& device)
{
    switch (device.kind) {
    case DeviceIdentity::Kind::None: return device.path;
    // The by-id folder goes without saying, and the status line is narrow.
    case DeviceIdentity::Kind::StableName: return QFileInfo(device.stableName).fileName();
    case DeviceIdentity::Kind::Usb:
        if (!device.serial.isEmpty())
            return QStringLiteral("USB %1:%2 serial %3").arg(device.vendor, device.product, device.serial);
        return QStringLiteral("USB %1:%2 in socket %3").arg(device.vendor, device.product, device.socket);
    case DeviceIdentity::Kind::Node: return QStringLiteral("the device that was ") + device.path;
    }
    return device.path;
}
