#include "PositionFormat.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kDecimals = 5;

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it == '9') {
            *it = '0';
        } else {
            ++*it;
            return;
        }
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

QString FormatPosition(float value, const QLocale& locale)
{
    // A float's exact decimal expansion has at most 149 fractional digits, so
    // this prints the held value exactly and the rounding below sees all of it.
    if (!std::isfinite(value)) return QString::number(value);
    char buffer[256];
    const double magnitude = std::fabs(static_cast<double>(value));
    std::snprintf(buffer, sizeof buffer, "%.150f", magnitude);
    const std::string exact(buffer);
    const auto point = exact.find('.');
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, kDecimals);
    if (exact[point + 1 + kDecimals] >= '5') incrementDigits(digits);

    const std::string integerPart = digits.substr(0, digits.size() - kDecimals);
    const std::string fraction = digits.substr(digits.size() - kDecimals);
    const bool negative = std::signbit(value) && digits.find_first_not_of('0') != std::string::npos;

    QString text;
    if (negative) text += QChar('-');
    text += QString::fromLatin1(integerPart.c_str());
    text += locale.decimalPoint();
    text += QString::fromLatin1(fraction.c_str());
    return text;
}

std::optional<float> OffsetValue(float value, float zeroOffset)
{
    const float difference = value - zeroOffset;
    if (!std::isfinite(difference)) return std::nullopt;
    return difference;
}
