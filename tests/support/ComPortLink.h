#pragma once

#include "core/PortMap.h"

#include <QDir>
#include <QFile>
#include <QString>

// "COM n" of the port list, as a link in the folder the program reads its
// port map from, below the test's own config folder.
inline QString ComPortLinkPath(const QString& configFolder, int portNumber)
{
    return PortLinkFolder(configFolder) + QStringLiteral("/COM%1").arg(portNumber);
}

// Points "COM n" at `target` (a device, a stable name, or a name that is not
// there), as the port menu does; a link that stands there already is replaced.
// True when the link is there.
inline bool LinkComPort(const QString& configFolder, int portNumber, const QString& target)
{
    const QString link = ComPortLinkPath(configFolder, portNumber);
    QFile::remove(link);
    return QDir().mkpath(PortLinkFolder(configFolder)) && QFile::link(target, link);
}
