#include "MarksAndScaleFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<MarksAndScale> read(const std::string& path, bool* exists)
{
    QFile file(QString::fromStdString(path));
    *exists = file.exists();
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return MarksAndScaleFromJson(file.readAll());
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool fail(std::string* error, const std::string& what)
{
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
}

// The bytes under a new name, on the disk, then renamed over the path: a
// reader sees the old file or the new one, never a part of either.
bool replaceDurably(const std::string& path, const QByteArray& bytes, std::string* error)
{
    const std::string fresh = path + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(error, fresh);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            ::close(fd);
            return fail(error, fresh);
        }
        written += count;
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        return fail(error, fresh);
    }
    if (::close(fd) != 0) return fail(error, fresh);
    if (::rename(fresh.c_str(), path.c_str()) != 0) return fail(error, path);
    // The rename itself lasts only once the folder is on the disk too.
    const int folder = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace

MarksAndScaleFile::MarksAndScaleFile(std::string path)
    : m_path(std::move(path))
{
}

MarksAndScaleFile::Loaded MarksAndScaleFile::load() const
{
    Loaded loaded;
    bool exists = false;
    if (const auto values = read(m_path, &exists)) {
        loaded.found = Found::Values;
        loaded.values = *values;
        return loaded;
    }
    const bool damaged = exists;
    // The damaged file is kept for the user, out of the way of the next save.
    if (damaged) ::rename(m_path.c_str(), damagedPath().c_str());
    bool copyExists = false;
    if (const auto values = read(copyPath(), &copyExists)) {
        loaded.found = Found::Copy;
        loaded.values = *values;
        return loaded;
    }
    loaded.found = damaged || copyExists ? Found::DamagedOnly : Found::Nothing;
    return loaded;
}

bool MarksAndScaleFile::save(const MarksAndScale& values, std::string* error) const
{
    ::mkdir(directoryOf(m_path).c_str(), 0755);
    const QByteArray bytes = MarksAndScaleToJson(values);
    // The file first, then its copy: a kill between the two leaves a whole
    // file and an older whole copy.
    return replaceDurably(m_path, bytes, error) && replaceDurably(copyPath(), bytes, error);
}
