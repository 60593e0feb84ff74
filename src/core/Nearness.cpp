#include "Nearness.h"

#include <cmath>

namespace {
constexpr float kNearnessTolerance = 0.002F;
}

Nearness NearnessOf(float setpoint, float position)
{
    if (setpoint == position) return Nearness::Exact;
    // Float arithmetic on purpose: the distance is rounded to single precision
    // before the comparison, so 1 and 1.002 are near while 2 and 2.002 are not.
    const float distance = std::fabs(setpoint - position);
    if (std::isfinite(distance) && distance < kNearnessTolerance) return Nearness::Near;
    return Nearness::Away;
}
