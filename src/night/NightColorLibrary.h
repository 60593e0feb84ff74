#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The night colour library as the window calls it: save the desktop's colours
// into an array, switch to the night scheme, put saved colours back.
class NightColorLibrary {
public:
    virtual ~NightColorLibrary() = default;

    // False when the library could not be loaded or lacks a function; the
    // calls below then do nothing.
    virtual bool isAvailable() const = 0;
    virtual QString unavailableReason() const = 0;

    virtual void GetNumberOfSystemColors(int32_t& count) = 0;
    virtual void SaveSystemColors(std::vector<int32_t>& colors) = 0;
    virtual void RestoreSystemColors(std::vector<int32_t>& colors) = 0;
    virtual void SetNightColors() = 0;
};
