#include "PositionFormat.h"

#include "ExactDecimal.h"

#include <cmath>
#include <string>

QString FormatPosition(float value, const QLocale& locale)
{
    if (!std::isfinite(value)) return QString::number(value);
    constexpr int kDecimals = 5;
    // The digits as the shortest fixed text gives them ("999.99", not the
    // binary value's long tail "999.989990234375"), rounded by the readings' rule.
    const ExactDecimal rounded = RoundedHalfAway(FixedDecimalOf(value), kDecimals);
    const std::string digits = DigitsWithPlaces(rounded, kDecimals);
    const auto point = digits.size() - kDecimals;

    QString shown;
    if (rounded.negative) shown += QChar('-');
    shown += QString::fromLatin1(digits.c_str(), static_cast<qsizetype>(point));
    shown += locale.decimalPoint();
    shown += QString::fromLatin1(digits.c_str() + point, kDecimals);
    return shown;
}

std::optional<float> OffsetValue(float value, float zeroOffset)
{
    const float difference = value - zeroOffset;
    if (!std::isfinite(difference)) return std::nullopt;
    return difference;
}
