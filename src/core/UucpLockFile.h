#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

#include <optional>

// Terminal programs of the old school (and lockdev) mark a serial device as
// theirs with a lock file LCK..<device> that holds only their process id. Qt's
// own port lock cannot read that form: it takes such a file for stale even
// while its owner runs, and deletes it. These functions let the serial layer
// honour such a lock before Qt gets to it.

// The process id in a classic lock file: one line of blanks and a decimal id
// ("%10d\n"), which some programs follow on the same line with their name, or
// the id as a bare binary int. Anything else (Qt's own lock of several lines,
// an empty or damaged file, an id that no process can have) is no classic lock.
std::optional<qint64> ClassicLockPid(const QByteArray& content);

// The names a lock of this device may have: LCK..<base name>, as most terminal
// programs write, and LCK..<path below /dev with '/' as '_'>, as Qt and others
// name a device in a subfolder such as /dev/pts/3.
QStringList LockFileNames(const QString& devicePath);

// Where terminal programs put their locks (/var/lock is /run/lock on Debian).
QStringList SystemLockFolders();

// Whether the process runs; a process of another user counts as running.
bool ProcessIsRunning(qint64 pid);

// Every lock file of the device in the folders that can be read and is no
// longer than a lock file can be, as (path, content).
QList<std::pair<QString, QByteArray>> LockFilesOf(const QString& devicePath, const QStringList& lockFolders,
                                                  qint64 longestLock);

// The first classic lock file for the device, in any of the folders, whose
// process runs and is not this one; empty when there is none. A folder or file
// that does not exist or cannot be read holds no lock to honour.
QString LockOfAnotherLiveProcess(const QString& devicePath, const QStringList& lockFolders);
