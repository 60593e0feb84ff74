#include "SettingsFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kSuffixLength = 6;
constexpr char kNewFileMark[] = ".new-";
// A save takes a moment; a temporary file this old belongs to no save under
// way, only to one that was killed.
constexpr time_t kLeftoverAgeSeconds = 10 * 60;

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The name the kernel opened the descriptor as.
QByteArray openedPath(int fd)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length <= 0 || length == sizeof buffer) return {};
    return QByteArray(buffer, static_cast<qsizetype>(length));
}

QByteArray realPath(const QByteArray& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.constData(), buffer) ? QByteArray(buffer) : QByteArray();
}

// Where a new file at the path would be made: the end of its chain of links,
// each resolved by the kernel as it would resolve it ("sub/../x" where sub is
// a link goes up from the link's target, not back to where sub stands).
QByteArray newFileTarget(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) {
            if (errno != ENOENT) return {};
            const QByteArray folder = realPath(folderOf(path));
            return folder.isEmpty() ? QByteArray() : folder + '/' + nameOf(path);
        }
        if (!S_ISLNK(info.st_mode)) return {};
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length <= 0 || length == sizeof target) return {};
        const QByteArray next(target, static_cast<qsizetype>(length));
        path = next.startsWith('/') ? next : folderOf(path) + '/' + next;
    }
    return {};
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= written;
    }
    return true;
}

QByteArray newFilePrefix(const QByteArray& settingsName)
{
    return '.' + settingsName + kNewFileMark;
}

// A new file of this program's own in the folder, with the permissions a new
// file gets (the umask applies) or the old file's.
int createBeside(int folder, const QByteArray& settingsName, const struct stat* old, QByteArray& name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = newFilePrefix(settingsName);
        for (int i = 0; i < kSuffixLength; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        const int fd =
            ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0 && old) ::fchmod(fd, old->st_mode & 07777);
        return fd;
    }
    return -1;
}

void removeOldLeftovers(int folder, const QByteArray& settingsName)
{
    const int listing = ::dup(folder);
    if (listing < 0) return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    const time_t cutoff = std::time(nullptr) - kLeftoverAgeSeconds;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!IsLeftoverOfSave(settingsName, name)) continue;
        struct stat left {};
        if (::fstatat(folder, entry->d_name, &left, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(left.st_mode) &&
            left.st_mtime < cutoff)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

SettingsFileContent unreadable(QString problem)
{
    SettingsFileContent content;
    content.state = SettingsFileContent::State::Unreadable;
    content.problem = std::move(problem);
    return content;
}
} // namespace

SettingsFileContent ReadSettingsFile(const QByteArray& path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) return unreadable(errorText(errno));
        SettingsFileContent content;
        content.target = newFileTarget(path);
        return content;
    }
    SettingsFileContent content = unreadable({});
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        content.problem = errorText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        content.problem = QStringLiteral("not a regular file");
    } else if (info.st_size > kSettingsFileMaxBytes) {
        content.problem = QStringLiteral("larger than %1 bytes").arg(kSettingsFileMaxBytes);
    } else {
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                content.problem = errorText(errno);
                break;
            }
            if (got == 0) {
                content.state = SettingsFileContent::State::Read;
                break;
            }
            bytes.append(buffer, static_cast<qsizetype>(got));
            if (bytes.size() > kSettingsFileMaxBytes) {
                content.problem = QStringLiteral("larger than %1 bytes").arg(kSettingsFileMaxBytes);
                break;
            }
        }
        if (content.state == SettingsFileContent::State::Read) {
            content.bytes = std::move(bytes);
            content.target = openedPath(fd);
            if (content.target.isEmpty()) content.target = realPath(path);
        }
    }
    ::close(fd);
    return content;
}

bool ReplaceSettingsFile(const QByteArray& target, const QByteArray& bytes)
{
    const QByteArray settingsName = nameOf(target);
    const int folder = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || settingsName.isEmpty()) {
        if (folder >= 0) ::close(folder);
        return false;
    }
    struct stat old {};
    const bool hadFile = ::fstatat(folder, settingsName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    QByteArray temporary;
    const int fd = hadFile && !S_ISREG(old.st_mode)
                       ? -1
                       : createBeside(folder, settingsName, hadFile ? &old : nullptr, temporary);
    if (fd < 0) {
        ::close(folder);
        return false;
    }
    // A full disk shows in any of these steps: write, the flush to the disk,
    // or the close; the old file is replaced only after all three went well.
    bool whole = writeAll(fd, bytes);
    whole = whole && ::fsync(fd) == 0;
    whole = ::close(fd) == 0 && whole;
    if (!whole || ::renameat(folder, temporary.constData(), folder, settingsName.constData()) != 0) {
        ::unlinkat(folder, temporary.constData(), 0);
        ::close(folder);
        return false;
    }
    ::fsync(folder); // the rename itself on the disk; the save stands without it
    removeOldLeftovers(folder, settingsName);
    ::close(folder);
    return true;
}

bool IsLeftoverOfSave(const QByteArray& settingsName, const QByteArray& name)
{
    const QByteArray prefix = newFilePrefix(settingsName);
    if (name.size() != prefix.size() + kSuffixLength || !name.startsWith(prefix)) return false;
    for (const char c : name.right(kSuffixLength)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

bool MakeFolders(const QByteArray& folder)
{
    struct stat info {};
    if (::stat(folder.constData(), &info) == 0) return S_ISDIR(info.st_mode);
    const QByteArray parent = folderOf(folder);
    if (parent != folder && !MakeFolders(parent)) return false;
    return ::mkdir(folder.constData(), 0777) == 0 || errno == EEXIST;
}
