#pragma once

// The night colour library: saves the desktop's colours (here: the application
// palette, every role of every colour group) into an array, switches to a night
// scheme of dark reds on black, and puts saved colours back.

#include <cstdint>

extern "C" {

// An array handed over with its bounds, as the caller holds it.
struct NvColorArray {
    int32_t* data;
    int32_t lowerBound;
    int32_t count;
};

// How many colours a save keeps; also written to *count.
__attribute__((visibility("default"))) int32_t GetNumberOfSystemColors(int32_t* count);
__attribute__((visibility("default"))) void SaveSystemColors(NvColorArray* colors);
// Does nothing with an array that no save has filled.
__attribute__((visibility("default"))) void RestoreSystemColors(NvColorArray* colors);
__attribute__((visibility("default"))) void SetNightColors(void);
}
