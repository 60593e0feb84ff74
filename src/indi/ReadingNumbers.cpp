#include "ReadingNumbers.h"

#include "core/PositionFormat.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Wide enough for nine digits times 2^53 times a power of ten; GCC's own type.
__extension__ typedef __int128 Wide;

// Every integer up to 2^53 has a double of its own.
constexpr double kLargestExactInteger = 9007199254740992.0;

struct Decimal {
    Wide digits = 0;  // with the sign
    int exponent = 0; // value = digits * 10^exponent
};

// The shortest decimal that reads back as the same float: the digits the unit
// sent, not the binary value's tail. std::to_chars ignores the C locale.
Decimal decimalOf(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    Decimal decimal;
    const auto e = text.find('e');
    int fractionDigits = 0;
    bool inFraction = false;
    for (std::size_t i = 0; i < e; ++i) {
        const char c = text[i];
        if (c == '.') {
            inFraction = true;
        } else if (c >= '0' && c <= '9') {
            decimal.digits = decimal.digits * 10 + (c - '0');
            if (inFraction) ++fractionDigits;
        }
    }
    if (text.front() == '-') decimal.digits = -decimal.digits;
    decimal.exponent = std::stoi(text.substr(e + 1)) - fractionDigits;
    return decimal;
}

Wide powerOfTen(int exponent)
{
    Wide power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

// numerator / 10^places, halves away from zero.
Wide divideRounded(Wide numerator, int places)
{
    // Nine digits times at most 2^53 stay below 10^26: more places round to zero.
    if (places > 30) return 0;
    const Wide divisor = powerOfTen(places);
    const bool negative = numerator < 0;
    const Wide magnitude = negative ? -numerator : numerator;
    Wide quotient = magnitude / divisor;
    if (2 * (magnitude % divisor) >= divisor) ++quotient;
    return negative ? -quotient : quotient;
}

} // namespace

double ShownReading(float position)
{
    return FormatPosition(position, QLocale::c()).toDouble();
}

std::optional<double> PositionToSteps(float position, double stepsPerUnit)
{
    if (!std::isfinite(position) || !std::isfinite(stepsPerUnit) || stepsPerUnit <= 0.0) return std::nullopt;
    // Far out of range first, so that the exact product below cannot overflow.
    const long double estimate = std::fabs(static_cast<long double>(position)) * stepsPerUnit;
    if (estimate > 2.0L * kLargestExactInteger) return std::nullopt;
    const Decimal decimal = decimalOf(position);
    double steps = 0.0;
    if (stepsPerUnit == std::floor(stepsPerUnit) && stepsPerUnit <= kLargestExactInteger) {
        // Exact in integers: at most nine digits times at most 2^53.
        const Wide product = decimal.digits * static_cast<Wide>(stepsPerUnit);
        if (decimal.exponent >= 0)
            steps = static_cast<double>(product * powerOfTen(decimal.exponent));
        else
            steps = static_cast<double>(divideRounded(product, -decimal.exponent));
    } else {
        // A fractional step count has no exact product anyway.
        const long double value = static_cast<long double>(decimal.digits) *
                                  std::pow(10.0L, static_cast<long double>(decimal.exponent));
        steps = static_cast<double>(std::round(value * static_cast<long double>(stepsPerUnit)));
    }
    if (std::fabs(steps) > kLargestExactInteger) return std::nullopt;
    return steps == 0.0 ? 0.0 : steps; // no "-0" in a header
}
