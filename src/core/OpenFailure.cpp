#include "OpenFailure.h"

#include "DeviceFlock.h"
#include "UucpLockFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Longer than any lock file, classic or Qt's.
constexpr qint64 kLongestLock = 1024;

// The process id and the program name that Qt's lock file holds: the id, the
// program's name and the host, one to a line.
std::optional<LockHolder> qtLock(const QByteArray& content)
{
    const QList<QByteArray> lines = content.split('\n');
    if (lines.size() < 3) return std::nullopt;
    bool ok = false;
    const qint64 pid = lines.at(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0) return std::nullopt;
    return LockHolder{pid, QString::fromUtf8(lines.at(1).trimmed())};
}

// The kernel keeps 15 characters of a program's name ("indi_zelmarfocu").
constexpr qsizetype kShortNameLength = 15;

// The base name of the program a process started, as its command line says.
QString startedProgram(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return {};
    const QByteArray first = cmdline.read(4096).split('\0').constFirst();
    return QString::fromUtf8(first.mid(first.lastIndexOf('/') + 1));
}

// What the system calls a running process, as ps shows it, whole where the
// kernel cut it short.
QString programName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    const QString name = QString::fromUtf8(comm.readAll().trimmed());
    if (name.size() < kShortNameLength) return name;
    const QString started = startedProgram(pid);
    return started.startsWith(name) ? started : name;
}

QString shownPath(const QString& device)
{
    const QFileInfo info(device);
    return info.isSymLink() ? info.symLinkTarget() : device;
}
} // namespace

OpenFailureKind OpenFailureKindOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR: return OpenFailureKind::NoSuchDevice;
    case EACCES:
    case EPERM:
    case EROFS: return OpenFailureKind::PermissionDenied;
    case EBUSY: return OpenFailureKind::InUse;
    case ENOTTY:
    case EISDIR: return OpenFailureKind::NotASerialPort;
    default: return OpenFailureKind::Other;
    }
}

QString OpenFailureText(OpenFailureKind kind, const QString& device, const std::optional<LockHolder>& holder,
                        const QString& detail)
{
    switch (kind) {
    case OpenFailureKind::NoSuchDevice: return QStringLiteral("%1: no such device.").arg(device);
    case OpenFailureKind::PermissionDenied:
        return QStringLiteral("%1: permission denied. Add yourself to the group dialout, then log in again.")
            .arg(device);
    case OpenFailureKind::InUse:
        if (holder && !holder->program.isEmpty())
            return QStringLiteral("%1: in use by another program, %2 (process %3).")
                .arg(device, holder->program)
                .arg(holder->pid);
        if (holder && holder->pid > 0)
            return QStringLiteral("%1: in use by another program (process %2).").arg(device).arg(holder->pid);
        return QStringLiteral("%1: in use by another program.").arg(device);
    case OpenFailureKind::NotASerialPort: return QStringLiteral("%1: not a serial port.").arg(device);
    case OpenFailureKind::Other: break;
    }
    return detail.isEmpty() ? device : QStringLiteral("%1: %2.").arg(device, detail);
}

std::optional<LockHolder> LockFileHolderOf(const QString& devicePath, const QStringList& lockFolders)
{
    const qint64 ownPid = QCoreApplication::applicationPid();
    for (const auto& lock : LockFilesOf(devicePath, lockFolders, kLongestLock)) {
        const QByteArray& content = lock.second;
        std::optional<LockHolder> holder = qtLock(content);
        if (!holder) {
            if (const auto pid = ClassicLockPid(content)) holder = LockHolder{*pid, {}};
        }
        if (!holder || holder->pid == ownPid || !ProcessIsRunning(holder->pid)) continue;
        // The running process's own name beats what the file says of it.
        if (const QString running = programName(holder->pid); !running.isEmpty()) holder->program = running;
        return holder;
    }
    return std::nullopt;
}

std::optional<LockHolder> LockFileHolderOf(const QStringList& devicePaths, const QStringList& lockFolders)
{
    for (const QString& path : devicePaths) {
        if (auto holder = LockFileHolderOf(path, lockFolders)) return holder;
    }
    return std::nullopt;
}

std::optional<LockHolder> DeviceFlockHolderOf(const QString& devicePath)
{
    const std::optional<qint64> pid = DeviceFlockHolder(devicePath);
    if (!pid) return std::nullopt;
    return LockHolder{*pid, *pid > 0 ? programName(*pid) : QString()};
}

QString DiagnoseOpenFailure(const QStringList& devicePaths, const QStringList& lockFolders,
                            const QString& detail)
{
    const QString device = devicePaths.isEmpty() ? QString() : devicePaths.last();
    const QString shown = shownPath(device);
    std::optional<LockHolder> holder = LockFileHolderOf(devicePaths, lockFolders);
    if (!holder) holder = DeviceFlockHolderOf(device);
    if (holder) return OpenFailureText(OpenFailureKind::InUse, shown, holder);

    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return OpenFailureText(OpenFailureKindOf(error), shown, std::nullopt,
                               QString::fromLocal8Bit(std::strerror(error)));
    }
    const bool terminal = ::isatty(fd) == 1;
    // A flock whose holder the system does not show (no /proc/locks here).
    const bool locked = terminal && !TakeDeviceFlock(fd);
    ::close(fd);
    if (!terminal) return OpenFailureText(OpenFailureKind::NotASerialPort, shown);
    if (locked) return OpenFailureText(OpenFailureKind::InUse, shown);
    // The device opens now: whatever refused it a moment ago said so itself.
    return OpenFailureText(OpenFailureKind::Other, shown, std::nullopt, detail);
}
