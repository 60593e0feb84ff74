#pragma once

#include <cstdint>

// The numbers the driver publishes for one reading of the unit, apart from INDI.

// The reading as the window shows it, five decimals with halves away from
// zero, as a number: a client that prints it with "%.5f" shows the window's text.
double ShownReading(float position);

// Clients keep focuser positions in 32-bit integers and refuse negative ones.
constexpr std::int64_t kLargestSteps = 2147483647;
// The steps of no position: cameras leave FOCUSPOS out of an image's header then.
constexpr double kNoSteps = -1.0;

struct ReadingSteps {
    enum class Kind { Steps, BelowRange, AboveRange, Invalid };
    Kind kind = Kind::Invalid;
    std::int64_t steps = 0;
};

// The reading in focuser steps for ABS_FOCUS_POSITION: (reading - origin) times
// the steps per unit, from their decimal digits, halves away from zero
// (0.000005 at 100000 steps per unit is 1 step, not the 0 that the float's
// binary value would give; 1.16 at 12.5 is 15). Steps within 0 ... kLargestSteps;
// Invalid when the steps per unit are not positive or a value is not finite.
ReadingSteps ReadingToSteps(float position, double origin, double stepsPerUnit);
