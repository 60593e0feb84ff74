#pragma once

#include <cstdint>
#include <string>

// What the driver tells the person at the knob and the clients about a guided
// move, apart from INDI: the target in the unit's units, the way to turn, the
// distance left. Texts with a dot and five decimals, as the protocol carries
// numbers, whatever the process's locale.

// The reading that gives these steps: the origin plus the steps over the steps per unit.
double StepsToUnits(std::int64_t steps, double origin, double stepsPerUnit);

// Five decimals, halves away from zero, with a dot.
std::string UnitsText(double units);

// "out" when the readings must grow to reach the target, "in" when they must
// shrink, "" within the tolerance.
std::string GuideDirection(std::int64_t targetSteps, std::int64_t nowSteps, std::int64_t toleranceSteps);

// "Turn the focuser out by 0.05000 to 12.39500 (now 12.34500)."
std::string TurnInstruction(double targetUnits, double nowUnits);
