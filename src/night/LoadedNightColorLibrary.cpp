#include "LoadedNightColorLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <type_traits>

namespace {
// The array as the library takes it: with its bounds, not just its first element.
NvColorArray refTo(std::vector<int32_t>& colors)
{
    return {colors.data(), 0, static_cast<int32_t>(colors.size())};
}
} // namespace

QString LoadedNightColorLibrary::defaultPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../") +
                           QStringLiteral(ZELMAR_NIGHT_LIBRARY_SUBDIR) + QStringLiteral("/libnitevision.so"));
}

LoadedNightColorLibrary::LoadedNightColorLibrary(const QString& path)
{
    if (!QDir::isAbsolutePath(path)) {
        m_reason = QStringLiteral("the night colour library must be given by its full path");
        return;
    }
    if (!QFileInfo::exists(path)) {
        m_reason = QStringLiteral("%1 is missing").arg(path);
        return;
    }
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_reason =
            QStringLiteral("%1 could not be loaded (%2)").arg(path, QString::fromLocal8Bit(::dlerror()));
        return;
    }
    // Each function is bound once, here: a library without one of the four is
    // not used at all, rather than failing half-way through a switch.
    const auto bind = [this, &path](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(m_handle, name));
        if (!slot && m_reason.isEmpty())
            m_reason = QStringLiteral("%1 has no function %2").arg(path, QString::fromLatin1(name));
    };
    bind(m_getNumber, "GetNumberOfSystemColors");
    bind(m_save, "SaveSystemColors");
    bind(m_restore, "RestoreSystemColors");
    bind(m_setNight, "SetNightColors");
    if (!m_reason.isEmpty()) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

LoadedNightColorLibrary::~LoadedNightColorLibrary()
{
    if (m_handle) ::dlclose(m_handle);
}

void LoadedNightColorLibrary::GetNumberOfSystemColors(int32_t& count)
{
    if (isAvailable()) m_getNumber(&count);
}

void LoadedNightColorLibrary::SaveSystemColors(std::vector<int32_t>& colors)
{
    NvColorArray ref = refTo(colors);
    if (isAvailable()) m_save(&ref);
}

void LoadedNightColorLibrary::RestoreSystemColors(std::vector<int32_t>& colors)
{
    NvColorArray ref = refTo(colors);
    if (isAvailable()) m_restore(&ref);
}

void LoadedNightColorLibrary::SetNightColors()
{
    if (isAvailable()) m_setNight();
}
