#pragma once

#include "NightColorLibrary.h"
#include "nitevision/nitevision.h"

#include <QString>

// The night colour library, loaded from the program's own library folder by
// absolute path: never through the search path, so no library planted in the
// current folder or a library path can take its place. Each function is bound
// by its name when the library loads, and the binding kept for the run.
class LoadedNightColorLibrary : public NightColorLibrary {
public:
    // The library in the program's own library folder beside its program folder.
    static QString defaultPath();

    explicit LoadedNightColorLibrary(const QString& path = defaultPath());
    ~LoadedNightColorLibrary() override;
    LoadedNightColorLibrary(const LoadedNightColorLibrary&) = delete;
    LoadedNightColorLibrary& operator=(const LoadedNightColorLibrary&) = delete;

    bool isAvailable() const override { return m_handle != nullptr; }
    QString unavailableReason() const override { return m_reason; }

    void GetNumberOfSystemColors(int32_t& count) override;
    void SaveSystemColors(std::vector<int32_t>& colors) override;
    void RestoreSystemColors(std::vector<int32_t>& colors) override;
    void SetNightColors() override;

private:
    void* m_handle = nullptr;
    QString m_reason;
    // Types only: the program never links against the library.
    decltype(&::GetNumberOfSystemColors) m_getNumber = nullptr;
    decltype(&::SaveSystemColors) m_save = nullptr;
    decltype(&::RestoreSystemColors) m_restore = nullptr;
    decltype(&::SetNightColors) m_setNight = nullptr;
};
