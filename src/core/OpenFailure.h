#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Why a serial device could not be opened, told in the user's terms: the
// window's second line under "Port not available", and the INDI driver's
// refusal, so that each names the other when they meet on one line.

// The program holding a device by its lock file.
struct LockHolder {
    qint64 pid = 0;
    QString program; // empty when the system does not tell
};

enum class OpenFailureKind { NoSuchDevice, PermissionDenied, InUse, NotASerialPort, Other };

// The kind of failure an errno from open() or a terminal call stands for.
OpenFailureKind OpenFailureKindOf(int error);

// The line for the user: which device was tried and why it failed. `detail`
// is the system's own words, used only for a failure of no known kind.
QString OpenFailureText(OpenFailureKind kind, const QString& device,
                        const std::optional<LockHolder>& holder = {}, const QString& detail = {});

// The running program, not this one, whose lock file (the classic form or
// Qt's) marks the device as taken; none when there is no such lock.
std::optional<LockHolder> LockFileHolderOf(const QString& devicePath, const QStringList& lockFolders);
// The same for a device that goes by several names (DevicePathsForPort).
std::optional<LockHolder> LockFileHolderOf(const QStringList& devicePaths, const QStringList& lockFolders);

// The running program, not this one, that holds the device by flock; its id
// is 0 when the system does not tell which program it is.
std::optional<LockHolder> DeviceFlockHolderOf(const QString& devicePath);

// Tries the device once more the way a serial port is opened and tells from
// the system's answer what stands in the way. `devicePaths` are the names the
// user's choice led through, the device last; a link that leads nowhere is
// named by where it points.
QString DiagnoseOpenFailure(const QStringList& devicePaths, const QStringList& lockFolders,
                            const QString& detail);
