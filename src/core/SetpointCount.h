#pragma once

// The readout keeps this many setpoints, each a position with its note: the
// rows of the window and the keys Setpoint1… and Note1… of the settings.
inline constexpr int kSetpointCount = 4;
