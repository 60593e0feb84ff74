/*
 * Takes an exclusive flock on an open device, and finds another process holding one by looking up
 * the device's file in the kernel's lock table.
 */
#include "DeviceFlock.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <cerrno>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool TakeDeviceFlock(int fd)
{
    int result = 0;
    do {
        // LOCK_NB makes a held lock fail at once; only a call interrupted by a signal is repeated.
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

std::optional<qint64> DeviceFlockHolderIn(const QByteArray& procLocks, unsigned major, unsigned minor,
                                          quint64 inode, qint64 ownPid)
{
    // "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5 0 EOF", the file as hex major and
    // minor of its file system and its inode; "1: -> FLOCK ..." waits for one.
    const QByteArray file = QByteArray::number(major, 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor, 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(inode);
    for (const QByteArray& line : procLocks.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A waiting entry has "->" as its second field, so it is never taken for a holder.
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(5) != file) continue;
        bool ok = false;
        const qint64 pid = fields.at(4).toLongLong(&ok);
        if (!ok) continue;
        // The search goes on after an own lock, since shared locks can give one file several
        // holders.
        if (pid == ownPid) continue;
        return pid > 0 ? pid : 0;
    }
    return std::nullopt;
}

std::optional<qint64> DeviceFlockHolder(const QString& devicePath)
{
    struct stat info {};
    if (::stat(QFile::encodeName(devicePath).constData(), &info) != 0) return std::nullopt;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return std::nullopt;
    // st_dev is the file system the node lies on, which the table lists; st_rdev would be the
    // device itself.
    return DeviceFlockHolderIn(locks.readAll(), ::major(info.st_dev), ::minor(info.st_dev),
                               static_cast<quint64>(info.st_ino), QCoreApplication::applicationPid());
}
