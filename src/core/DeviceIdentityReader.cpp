/*
 * Identifies a device by the strongest evidence found: a name in the stable-name folder first,
 * then the USB adapter above its tty in sysfs, and last the device node's own number, time and
 * owner. A path that is no character device keeps the kind None.
 */
#include "DeviceIdentityReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// sysfs attributes are one short line.
QString attribute(const QString& folder, const char* name)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.read(256)).trimmed();
}

bool inStableNameFolder(const QString& name, const QString& folder)
{
    // The link itself is not resolved, since its target lies outside the folder.
    return !folder.isEmpty() && QFileInfo(name).absolutePath() == QDir::cleanPath(folder);
}

} // namespace

std::optional<DeviceIdentity> ReadUsbIdentity(const QString& sysfsRoot, const QString& ttyName)
{
    // Keeps the name a single path component, so that ".." or a slash cannot lead the lookup
    // elsewhere.
    if (ttyName.isEmpty() || ttyName.contains(QLatin1Char('/')) || ttyName.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString top = QFileInfo(sysfsRoot).canonicalFilePath();
    QString folder =
        QFileInfo(sysfsRoot + QStringLiteral("/class/tty/") + ttyName + QStringLiteral("/device"))
            .canonicalFilePath();
    // An empty top would turn the prefix below into "/", which every absolute path matches.
    if (top.isEmpty()) return std::nullopt;
    // From the tty's device up through its interface to the USB device; never out of sysfs.
    while (folder.startsWith(top + QLatin1Char('/'))) {
        const QString vendor = attribute(folder, "idVendor");
        const QString product = attribute(folder, "idProduct");
        if (!vendor.isEmpty() && !product.isEmpty()) {
            DeviceIdentity usb;
            usb.kind = DeviceIdentity::Kind::Usb;
            usb.vendor = vendor;
            usb.product = product;
            usb.serial = attribute(folder, "serial");
            usb.socket = QFileInfo(folder).fileName();
            return usb;
        }
        // A tty folder 1-1.2/1-1.2:1.0/ttyUSB0 takes two steps up to reach 1-1.2, whose name
        // becomes the socket.
        folder = QFileInfo(folder).path();
    }
    return std::nullopt;
}

DeviceIdentity IdentifyDevice(const QStringList& names, const DeviceIdentitySources& sources)
{
    DeviceIdentity identity;
    if (names.isEmpty()) return identity;
    const QString device = names.last();
    identity.path = device;
    struct stat node {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0 || !S_ISCHR(node.st_mode)) return identity;

    const std::optional<DeviceIdentity> usb =
        ReadUsbIdentity(sources.sysfsRoot, QFileInfo(device).fileName());
    for (const QString& name : names) {
        if (!inStableNameFolder(name, sources.stableNameFolder)) continue;
        // Copied first, because it overwrites the whole record; kind, path and stable name are set
        // after it.
        if (usb) identity = *usb; // its numbers tell the user which adapter it is
        identity.kind = DeviceIdentity::Kind::StableName;
        identity.path = device;
        identity.stableName = name;
        return identity;
    }
    if (usb) {
        DeviceIdentity adapter = *usb;
        adapter.path = device;
        return adapter;
    }
    identity.kind = DeviceIdentity::Kind::Node;
    identity.deviceNumber = node.st_rdev;
    // Seconds and nanoseconds joined in one number: 2 s and 5 ns give 2000000005.
    identity.madeAtNs = std::int64_t(node.st_ctim.tv_sec) * 1000000000 + node.st_ctim.tv_nsec;
    identity.owner = node.st_uid;
    return identity;
}
