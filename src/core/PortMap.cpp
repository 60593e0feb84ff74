#include "PortMap.h"

#include <QDir>
#include <QFileInfo>

QString UserConfigFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString PortLinkFolder(const QString& configFolder)
{
    return configFolder + QStringLiteral("/ZelmarFocus/ports");
}

QString DevicePathForPort(int portNumber, const QString& configFolder)
{
    const QFileInfo link(PortLinkFolder(configFolder) + QStringLiteral("/COM%1").arg(portNumber));
    if (link.isSymLink() || link.exists()) {
        const QString device = link.canonicalFilePath();
        // A dangling link names a device that is not there; opening it fails plainly.
        return device.isEmpty() ? link.absoluteFilePath() : device;
    }
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}
