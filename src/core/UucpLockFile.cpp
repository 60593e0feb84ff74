#include "UucpLockFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include <signal.h>

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::optional<qint64> asciiPid(const QByteArray& content)
{
    const char* p = content.constBegin();
    const char* const end = content.constEnd();
    while (p != end && isBlank(*p))
        ++p;
    // Unsigned, so that a sign is no digit.
    quint64 pid = 0;
    const auto [afterDigits, error] = std::from_chars(p, end, pid);
    if (error != std::errc() || pid > INT_MAX) return std::nullopt;
    p = afterDigits;
    // A name after the id stays on its line; a second line is another format.
    if (p != end && isBlank(*p)) {
        while (p != end && *p != '\n')
            ++p;
    }
    if (p != end && *p == '\r') ++p;
    if (p != end && *p == '\n') ++p;
    if (p != end) return std::nullopt;
    return qint64(pid);
}

// The kernel's highest possible process id (PID_MAX_LIMIT on 64-bit systems).
constexpr qint64 kHighestPid = 4 * 1024 * 1024;

// Longer than any classic lock: a bigger file is some other format.
constexpr qint64 kLongestLock = 64;
} // namespace

std::optional<qint64> ClassicLockPid(const QByteArray& content)
{
    std::optional<qint64> pid = asciiPid(content);
    if (!pid && content.size() == qsizetype(sizeof(int))) {
        // Four bytes that are no text of an id: the id in the machine's own
        // byte order. Text bytes read that way give a number far above any id.
        int binary = 0;
        std::memcpy(&binary, content.constData(), sizeof binary);
        if (binary > kHighestPid) return std::nullopt;
        pid = binary;
    }
    // Zero and negative ids name process groups, not a process.
    if (!pid || *pid <= 0) return std::nullopt;
    return pid;
}

QStringList LockFileNames(const QString& devicePath)
{
    const QString prefix = QStringLiteral("LCK..");
    QStringList names{prefix + QFileInfo(devicePath).fileName()};
    const QString dev = QStringLiteral("/dev/");
    if (devicePath.startsWith(dev)) {
        const QString below = prefix + devicePath.mid(dev.size()).replace(QLatin1Char('/'), QLatin1Char('_'));
        if (!names.contains(below)) names.append(below);
    }
    return names;
}

QStringList SystemLockFolders()
{
    return {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")};
}

bool ProcessIsRunning(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QList<std::pair<QString, QByteArray>> LockFilesOf(const QString& devicePath, const QStringList& lockFolders,
                                                  qint64 longestLock)
{
    QList<std::pair<QString, QByteArray>> found;
    for (const QString& folder : lockFolders) {
        for (const QString& name : LockFileNames(devicePath)) {
            QFile lock(folder + QLatin1Char('/') + name);
            if (!lock.open(QIODevice::ReadOnly)) continue;
            const QByteArray content = lock.read(longestLock + 1);
            if (content.size() <= longestLock) found.append({lock.fileName(), content});
        }
    }
    return found;
}

QString LockOfAnotherLiveProcess(const QString& devicePath, const QStringList& lockFolders)
{
    const qint64 ownPid = QCoreApplication::applicationPid();
    for (const auto& [path, content] : LockFilesOf(devicePath, lockFolders, kLongestLock)) {
        const std::optional<qint64> pid = ClassicLockPid(content);
        if (pid && *pid != ownPid && ProcessIsRunning(*pid)) return path;
    }
    return {};
}
