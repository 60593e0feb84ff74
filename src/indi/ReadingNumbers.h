#pragma once

#include <optional>

// The numbers the driver publishes for one reading of the unit, apart from INDI.

// The reading as the window shows it, five decimals with halves away from
// zero, as a number: a client that prints it with "%.5f" shows the window's text.
double ShownReading(float position);

// The reading in focuser steps for ABS_FOCUS_POSITION: the unit's own decimal
// digits times the steps per unit, halves away from zero (0.000005 at 100000
// steps per unit is 1 step, not the 0 that the float's binary value would
// give). Nothing when the steps per unit are not positive or the result leaves
// the range a double holds every integer of.
std::optional<double> PositionToSteps(float position, double stepsPerUnit);
