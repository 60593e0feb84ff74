/*
 * Identifies the device at a port, then makes a symlink's own path the stable name, unless no
 * identity or already a stable one was found.
 */
#include "PortIdentity.h"

#include "core/PortMap.h"

#include <QFileInfo>

DeviceIdentity IdentifyPortDevice(const QString& port, const DeviceIdentitySources& sources)
{
    DeviceIdentity identity = IdentifyDevice(DevicePathsFrom(port), sources);
    if (identity.kind == DeviceIdentity::Kind::None || identity.kind == DeviceIdentity::Kind::StableName)
        return identity;
    if (QFileInfo(port).isSymLink()) {
        identity.kind = DeviceIdentity::Kind::StableName;
        identity.stableName = port;
    }
    return identity;
}
