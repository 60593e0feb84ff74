// A night colour library that lacks SetNightColors, to show that the program
// refuses it instead of failing half-way.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t GetNumberOfSystemColors(int32_t* count)
{
    return *count = 0;
}
__attribute__((visibility("default"))) void SaveSystemColors(void*) {}
__attribute__((visibility("default"))) void RestoreSystemColors(void*) {}
}
