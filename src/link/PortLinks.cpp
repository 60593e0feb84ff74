/*
 * Keeps the symbolic links that decide which device a COM number opens, and words the tooltip and
 * menu texts that tell the user about it. Making and removing a link both go through the same path
 * and the same removal check, so a file that is no link blocks either and stays. The tooltip reads
 * the link as it stands on disk at that moment and matches it against the device list the caller
 * passes in; nothing is cached here.
 */
#include "PortLinks.h"

#include "core/PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString linkPath(int portNumber, const QString& configFolder)
{
    return PortLinkFolder(configFolder) + QStringLiteral("/COM%1").arg(portNumber);
}

// Whether nothing but a link (or nothing at all) is in the way.
bool removeLink(const QString& path)
{
    const QFileInfo info(path);
    // Asked before exists(), which follows the link and says no for one whose device is gone.
    // remove() takes away the link itself, not the device it points to.
    if (info.isSymLink()) return QFile::remove(path);
    return !info.exists();
}
} // namespace

bool LinkPortToDevice(int portNumber, const QString& configFolder, const QString& devicePath)
{
    if (!QDir().mkpath(PortLinkFolder(configFolder))) return false;
    const QString path = linkPath(portNumber, configFolder);
    // link() does not replace an existing name, so the old link has to go first.
    return removeLink(path) && QFile::link(devicePath, path);
}

bool ForgetPortDevice(int portNumber, const QString& configFolder)
{
    return removeLink(linkPath(portNumber, configFolder));
}

bool PortHasLink(int portNumber, const QString& configFolder)
{
    return QFileInfo(linkPath(portNumber, configFolder)).isSymLink();
}

QString PortTarget(int portNumber, const QString& configFolder)
{
    const QFileInfo link(linkPath(portNumber, configFolder));
    // A link to a device that is gone names where it points, not the link itself.
    if (link.isSymLink() && !link.exists()) return link.symLinkTarget();
    return DevicePathForPort(portNumber, configFolder);
}

QString PortToolTip(int portNumber, const QString& configFolder, const QList<SerialDevice>& devices)
{
    const QString target = PortTarget(portNumber, configFolder);
    QStringList parts{QStringLiteral("COM %1 → %2").arg(portNumber).arg(target)};
    const SerialDevice* device = DeviceAt(devices, target);
    if (!device) {
        parts.append(QStringLiteral("no device"));
    } else {
        if (!device->description.isEmpty()) parts.append(device->description);
        if (!device->serialNumber.isEmpty()) parts.append(QStringLiteral("serial ") + device->serialNumber);
    }
    return parts.join(QStringLiteral(", "));
}

QString DeviceMenuText(const SerialDevice& device)
{
    QStringList about;
    // A description and maker with the same text are listed once.
    for (const QString& part : {device.description, device.manufacturer})
        if (!part.isEmpty() && !about.contains(part)) about.append(part);
    if (!device.serialNumber.isEmpty()) about.append(QStringLiteral("serial ") + device.serialNumber);
    QString text = device.path;
    if (!about.isEmpty()) text += QStringLiteral(": ") + about.join(QStringLiteral(", "));
    if (!device.byIdPath.isEmpty())
        text += QStringLiteral(" (%1)").arg(QFileInfo(device.byIdPath).fileName());
    return text;
}
