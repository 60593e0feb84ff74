#include "SingleInstance.h"

#include "app/SettingsFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
enum class Lock { Held, HeldByAnother, Unavailable };

// Takes an flock on the open file, or closes it.
Lock flockWithoutWaiting(int& fd)
{
    int locked = 0;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) return Lock::Held;
    const bool another = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return another ? Lock::HeldByAnother : Lock::Unavailable;
}

// Only a regular file is ever locked: a FIFO, a folder or a link at the name
// makes the lock unavailable, never a wait.
Lock lockFile(const QByteArray& path, mode_t mode, int& fd)
{
    fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) return Lock::Unavailable;
    return flockWithoutWaiting(fd);
}

Lock lockFolder(const QByteArray& path, int& fd)
{
    fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Lock::Unavailable;
    return flockWithoutWaiting(fd);
}

// $XDG_RUNTIME_DIR when it is what the desktop makes it: a folder of this
// user's own that no one else may enter.
QByteArray privateRuntimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!folder.startsWith('/') || ::lstat(folder.constData(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) return {};
    return folder;
}

QByteArray canonical(const QByteArray& folder)
{
    char buffer[PATH_MAX];
    return ::realpath(folder.constData(), buffer) ? QByteArray(buffer) : folder;
}

bool fillAddress(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}
} // namespace

SingleInstance::SingleInstance(const QString& settingsFolder, QObject* parent)
    : SingleInstance(QFile::encodeName(settingsFolder), parent)
{
}

SingleInstance::SingleInstance(const QByteArray& settingsFolder, QObject* parent)
    : QObject(parent)
{
    MakeFolders(settingsFolder);
    // The folder itself is always there to lock, whatever stands at the
    // marker's name; the marker is what earlier versions lock.
    const Lock folder = lockFolder(settingsFolder, m_folderLock);
    const Lock marker = lockFile(settingsFolder + "/ZelmarFocus.instance", 0600, m_markerLock);
    m_first = folder != Lock::HeldByAnother && marker != Lock::HeldByAnother;
    if (const QByteArray runtime = privateRuntimeFolder(); !runtime.isEmpty()) {
        // Short and fixed in length: a socket path has room for about 100 bytes.
        m_socketPath =
            runtime + "/ZelmarFocus-" +
            QCryptographicHash::hash(canonical(settingsFolder), QCryptographicHash::Sha256).toHex().left(24) +
            ".socket";
    }
    if (m_first && folder == Lock::Held) listen();
}

// Holding the folder's lock, a socket by this name is a dead one's; anything
// else there is left alone.
void SingleInstance::listen()
{
    sockaddr_un address;
    if (!fillAddress(m_socketPath, address)) return;
    struct stat existing {};
    if (::lstat(m_socketPath.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return; // not ours to remove: no socket then
        ::unlink(m_socketPath.constData());
    }
    m_server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_server < 0) return;
    if (::bind(m_server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_server, 8) != 0) {
        ::close(m_server);
        m_server = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_server, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        int client = -1;
        while ((client = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            ::close(client);
            emit activationRequested();
        }
    });
}

SingleInstance::~SingleInstance()
{
    if (m_server >= 0) {
        delete m_notifier;
        ::unlink(m_socketPath.constData()); // still holding the lock: it is ours
        ::close(m_server);
    }
    if (m_folderLock >= 0) ::close(m_folderLock);
    if (m_markerLock >= 0) ::close(m_markerLock);
}

bool SingleInstance::bringRunningToFront(int timeoutMs) const
{
    sockaddr_un address;
    if (!fillAddress(m_socketPath, address)) return false;
    // The running program may still be on its way to listening.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected) return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}
