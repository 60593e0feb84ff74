#include "ReadingNumbers.h"

#include "core/ExactDecimal.h"
#include "core/PositionFormat.h"

#include <QLocale>

#include <cmath>

double ShownReading(float position)
{
    return FormatPosition(position, QLocale::c()).toDouble();
}

ReadingSteps ReadingToSteps(float position, double origin, double stepsPerUnit)
{
    ReadingSteps result;
    if (!std::isfinite(position) || !std::isfinite(origin) || !std::isfinite(stepsPerUnit) ||
        stepsPerUnit <= 0.0)
        return result;
    // No binary rounding anywhere: a product that is exactly n + 0.5 in
    // decimals must round up on every machine, whatever its long double.
    const ExactDecimal product =
        Multiply(Subtract(DecimalOf(position), DecimalOf(origin)), DecimalOf(stepsPerUnit));
    const auto steps = RoundedToInteger(product, kLargestSteps);
    if (!steps) {
        result.kind = product.negative ? ReadingSteps::Kind::BelowRange : ReadingSteps::Kind::AboveRange;
    } else if (*steps < 0) {
        result.kind = ReadingSteps::Kind::BelowRange;
    } else {
        result.kind = ReadingSteps::Kind::Steps;
        result.steps = *steps;
    }
    return result;
}
