#pragma once

// How close the focuser sits to a setpoint, for the colour of its box.
enum class Nearness { Exact, Near, Away };

// Exact when the two single-precision values are equal; Near when their
// single-precision distance is strictly below 0.002; Away otherwise, also when
// the distance leaves the single-precision range.
Nearness NearnessOf(float setpoint, float position);
