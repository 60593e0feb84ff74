#include "NightVisionLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace {
const char* const kFunctionNames[] = {"GetNumberOfSystemColors", "SaveSystemColors", "RestoreSystemColors",
                                      "SetNightColors"};

// The array as the library takes it: with its bounds, not just its first element.
NvColorArray refTo(std::vector<int32_t>& colors)
{
    return {colors.data(), 0, static_cast<int32_t>(colors.size())};
}
} // namespace

QString NightVisionLibrary::defaultPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../lib/zelmarfocus/libnitevision.so"));
}

NightVisionLibrary::NightVisionLibrary(const QString& path)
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
        m_reason = QString::fromLocal8Bit(::dlerror());
        return;
    }
    // A library without one of the four functions is not used at all, rather
    // than failing half-way through a switch.
    for (const char* name : kFunctionNames) {
        if (!::dlsym(m_handle, name)) {
            m_reason = QStringLiteral("%1 has no function %2").arg(path, QString::fromLatin1(name));
            ::dlclose(m_handle);
            m_handle = nullptr;
            return;
        }
    }
}

NightVisionLibrary::~NightVisionLibrary()
{
    if (m_handle) ::dlclose(m_handle);
}

template <typename Function> Function NightVisionLibrary::bind(Function& slot, const char* name)
{
    if (!slot && m_handle) slot = reinterpret_cast<Function>(::dlsym(m_handle, name));
    return slot;
}

void NightVisionLibrary::GetNumberOfSystemColors(int32_t& count)
{
    if (auto function = bind(m_getNumber, "GetNumberOfSystemColors")) function(&count);
}

void NightVisionLibrary::SaveSystemColors(std::vector<int32_t>& colors)
{
    NvColorArray ref = refTo(colors);
    if (auto function = bind(m_save, "SaveSystemColors")) function(&ref);
}

void NightVisionLibrary::RestoreSystemColors(std::vector<int32_t>& colors)
{
    NvColorArray ref = refTo(colors);
    if (auto function = bind(m_restore, "RestoreSystemColors")) function(&ref);
}

void NightVisionLibrary::SetNightColors()
{
    if (auto function = bind(m_setNight, "SetNightColors")) function();
}
