#include "PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString UserConfigFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QByteArray UserConfigFolderBytes()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (xdg.startsWith('/')) return xdg;
    return QFile::encodeName(QDir::homePath()) + "/.config";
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

namespace {

// Each path a chain of links leads through, from the link `first` on, as deep
// as the system follows links before it gives up (ELOOP).
QStringList linkTargets(const QString& first)
{
    QStringList paths;
    QFileInfo step(first);
    constexpr int kDeepestChain = 40;
    for (int depth = 0; depth < kDeepestChain && step.isSymLink(); ++depth) {
        const QString target = step.symLinkTarget();
        if (target.isEmpty() || paths.contains(target)) break;
        paths.append(target);
        step = QFileInfo(target);
    }
    return paths;
}

} // namespace

QStringList DevicePathsForPort(int portNumber, const QString& configFolder)
{
    QStringList paths = linkTargets(PortLinkFolder(configFolder) + QStringLiteral("/COM%1").arg(portNumber));
    const QString device = DevicePathForPort(portNumber, configFolder);
    paths.removeAll(device);
    paths.append(device);
    return paths;
}

QStringList DevicePathsFrom(const QString& path)
{
    QStringList paths{path};
    for (const QString& target : linkTargets(path)) {
        if (!paths.contains(target)) paths.append(target);
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QString device = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    paths.removeAll(device);
    paths.append(device);
    return paths;
}
