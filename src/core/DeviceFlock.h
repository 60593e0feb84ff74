#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A lock on the whole device by flock(2), as the window, the INDI driver (on
// its own: libindi's serial connection takes none) and some terminal programs
// take it: held while the device is open, gone with the process that held it.
// Programs that all take it never share a line, root's included.

// Takes the lock on an open device without waiting; false when another open
// of the device holds it.
bool TakeDeviceFlock(int fd);

// The process holding a flock on the device, as /proc/locks tells it: its id,
// or 0 when the lock is there but its holder is not visible from here. Nothing
// when no other process holds one, or /proc/locks cannot be read.
std::optional<qint64> DeviceFlockHolder(const QString& devicePath);

// The holder of a flock on the file (major, minor, inode) in the text of
// /proc/locks, leaving out `ownPid`'s locks.
std::optional<qint64> DeviceFlockHolderIn(const QByteArray& procLocks, unsigned major, unsigned minor,
                                          quint64 inode, qint64 ownPid);
