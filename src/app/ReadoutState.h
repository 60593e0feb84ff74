#pragma once

#include "core/SetpointCount.h"

#include <array>
#include <cstdint>
#include <vector>

// The one record of the main window. Every field starts zero, false or empty;
// start-up gives them their defaults.
struct ReadoutState {
    bool Connected = false;
    int16_t PortNumber = 0; // n of COMn; list entry n - 1
    int16_t PollTime = 0;   // poll interval in milliseconds
    bool ContinuousMode = false;
    float ZeroOffset = 0.0F;                           // zero mark the offset display subtracts
    float FocusPosition = 0.0F;                        // position parsed from the last reply
    std::array<float, kSetpointCount> SetpointValue{}; // positions as read, never minus the zero mark
    std::vector<int32_t> SavedColors; // desktop colours at start-up, filled by the night library
};
