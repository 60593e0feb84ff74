#include "FocuserMoves.h"

#include <charconv>
#include <cmath>

std::variant<std::int64_t, std::string> ParseMoveTarget(const std::optional<std::string>& text,
                                                        double maxStep)
{
    const auto range = [&] {
        return "Position must be a whole number of steps from 0 to " +
               std::to_string(static_cast<std::int64_t>(maxStep)) + ".";
    };
    if (!text) return "Position is missing: " + range();
    std::int64_t steps = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, steps);
    if (text->empty() || error != std::errc() || stop != end)
        return "Position \"" + *text + "\" is not a whole number. " + range();
    if (steps < 0 || static_cast<double>(steps) > maxStep)
        return "Position " + *text + " is out of range. " + range();
    return steps;
}

double ReportedSteps(const FocuserView& view)
{
    const double steps = view.steps.value_or(0);
    if (!view.moving && view.doneTarget &&
        std::abs(steps - *view.doneTarget) <= view.guideTolerance.value_or(kDefaultGuideTolerance))
        return std::round(*view.doneTarget);
    return std::round(steps);
}
