#include "GuidedMoveTexts.h"

#include <cmath>
#include <cstdio>

double StepsToUnits(std::int64_t steps, double origin, double stepsPerUnit)
{
    return origin + static_cast<double>(steps) / stepsPerUnit;
}

std::string UnitsText(double units)
{
    // The nearest five-decimal value first, so that a binary 12.394999... still
    // reads 12.39500; then the digits by integer arithmetic, free of the locale.
    const double scaled = std::round(units * 100000.0);
    const bool negative = scaled < 0;
    const auto whole = static_cast<long long>(std::fabs(scaled));
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%05lld", negative ? "-" : "", whole / 100000, whole % 100000);
    return text;
}

std::string GuideDirection(std::int64_t targetSteps, std::int64_t nowSteps, std::int64_t toleranceSteps)
{
    const std::int64_t away = targetSteps - nowSteps;
    if (away > toleranceSteps) return "out";
    if (-away > toleranceSteps) return "in";
    return "";
}

std::string TurnInstruction(double targetUnits, double nowUnits)
{
    const bool outward = targetUnits > nowUnits;
    return "Turn the focuser " + std::string(outward ? "out" : "in") + " by " +
           UnitsText(std::fabs(targetUnits - nowUnits)) + " to " + UnitsText(targetUnits) + " (now " +
           UnitsText(nowUnits) + ").";
}
