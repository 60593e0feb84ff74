#include "SettingsFileLock.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

SettingsFileLock::SettingsFileLock(const QByteArray& lockPath, int waitMs)
    : m_path(lockPath)
{
    const QDeadlineTimer deadline(waitMs);
    for (bool first = true;; first = false) {
        if (!first && deadline.hasExpired()) return;
        bool created = true;
        int fd = ::open(m_path.constData(), kFlags | O_CREAT | O_EXCL, 0644);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(m_path.constData(), kFlags);
        }
        if (fd < 0 && errno == ENOENT) continue; // removed by its holder meanwhile
        if (fd < 0) return;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return;
        }
        int locked = 0;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        // The holder before may have removed the file while this open waited:
        // a lock on a name that is gone keeps no one out.
        struct stat named {};
        if (locked == 0 && ::lstat(m_path.constData(), &named) == 0 && sameFile(opened, named)) {
            m_fd = fd;
            m_created = created;
            return;
        }
        const int error = errno;
        ::close(fd);
        if (locked == 0) continue;
        if (error != EWOULDBLOCK) return;
        QThread::msleep(20);
    }
}

SettingsFileLock::~SettingsFileLock()
{
    if (m_fd < 0) return;
    if (m_created) ::unlink(m_path.constData()); // while still held: no one else can own it yet
    ::close(m_fd);
}
