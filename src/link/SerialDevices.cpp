/*
 * Lists the serial ports the system reports, adds the stable name of each where there is one, and
 * finds a device in such a list by its path. Paths are compared with links followed, so a stable
 * name and the /dev/ttyUSB0 behind it count as the same device.
 */
#include "SerialDevices.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {
// A path that does not exist has no canonical form and is kept as given, so a missing device can
// still be compared by its text.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}
} // namespace

QMap<QString, QString> StableNames(const QString& byIdFolder)
{
    QMap<QString, QString> names;
    const QDir folder(byIdFolder);
    // Links to device nodes count as system entries and would be left out without QDir::System.
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        if (!link.isSymLink()) continue;
        const QString device = link.canonicalFilePath();
        // One name per device is enough; the first in order stays the same from run to run.
        if (!device.isEmpty() && !names.contains(device)) names.insert(device, link.absoluteFilePath());
    }
    return names;
}

QList<SerialDevice> SystemSerialDevices::devices() const
{
    const QMap<QString, QString> stable = StableNames(QStringLiteral("/dev/serial/by-id"));
    QList<SerialDevice> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice device;
        device.path = info.systemLocation();
        device.description = info.description();
        device.manufacturer = info.manufacturer();
        device.serialNumber = info.serialNumber();
        device.byIdPath = stable.value(resolved(device.path));
        found.append(device);
    }
    return found;
}

// The result points into the caller's list, so it holds only while that list lives unchanged.
const SerialDevice* DeviceAt(const QList<SerialDevice>& devices, const QString& path)
{
    const QString target = resolved(path);
    for (const SerialDevice& device : devices) {
        if (resolved(device.path) == target) return &device;
    }
    return nullptr;
}
