#include "PositionFormat.h"

#include <charconv>
#include <cmath>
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

// The shortest decimal text that reads back as the same single: the digits the
// unit sent ("999.99"), not the binary value's long tail ("999.989990234375").
// std::to_chars does not look at the C library's locale.
std::string shortestFixed(float magnitude)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

} // namespace

QString FormatPosition(float value, const QLocale& locale)
{
    if (!std::isfinite(value)) return QString::number(value);
    std::string text = shortestFixed(std::fabs(value));
    auto point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text += '.';
    }
    text.append(kDecimals + 1, '0'); // room for the digit that decides the rounding
    std::string digits = text.substr(0, point) + text.substr(point + 1, kDecimals);
    // Halves go away from zero: only the first dropped digit decides, since the
    // shortest text has no hidden tail behind it.
    if (text[point + 1 + kDecimals] >= '5') incrementDigits(digits);

    const std::string integerPart = digits.substr(0, digits.size() - kDecimals);
    const std::string fraction = digits.substr(digits.size() - kDecimals);
    const bool negative = std::signbit(value) && digits.find_first_not_of('0') != std::string::npos;

    QString shown;
    if (negative) shown += QChar('-');
    shown += QString::fromLatin1(integerPart.c_str());
    shown += locale.decimalPoint();
    shown += QString::fromLatin1(fraction.c_str());
    return shown;
}

std::optional<float> OffsetValue(float value, float zeroOffset)
{
    const float difference = value - zeroOffset;
    if (!std::isfinite(difference)) return std::nullopt;
    return difference;
}
