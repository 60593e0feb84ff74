/*
 * Checks a path by stat and access alone, so a dangling link or missing permission counts as not
 * yet returned.
 */
#include "DeviceReturnWatch.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

bool DeviceHasReturned(const QString& devicePath)
{
    if (devicePath.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(devicePath);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    return ::access(path.constData(), R_OK | W_OK) == 0;
}
