/*
 * Converts between text and numbers under a locale's decimal separator. Reading takes one path:
 * the text is rewritten into the form std::from_chars takes, parsed as a float and, for integers,
 * rounded and range-checked. Text that does not fit as a whole gives an empty optional, so a
 * caller can keep the value it had.
 */
#include "TextConversions.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

QChar decimalSeparatorOf(const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    // The scan compares single characters, so a separator of any other length gives way to the
    // point.
    return point.size() == 1 ? point.front() : QChar('.');
}

// Accepts [sign] digits [sep digits] [E [sign] digits] and rewrites it for
// std::from_chars: point as separator, no leading '+'.
std::optional<std::string> normalisedNumber(const QString& text, QChar separator)
{
    const QString trimmed = text.trimmed();
    std::string out;
    int i = 0;
    const int n = static_cast<int>(trimmed.size());
    if (i < n && (trimmed[i] == '+' || trimmed[i] == '-')) {
        if (trimmed[i] == '-') out += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool seenSeparator = false;
    for (; i < n; ++i) {
        const QChar c = trimmed[i];
        if (c >= '0' && c <= '9') {
            out += static_cast<char>(c.unicode());
            ++mantissaDigits;
        } else if (c == separator && !seenSeparator) {
            out += '.';
            seenSeparator = true;
        } else {
            break;
        }
    }
    // Empty text, a lone sign and a lone separator end here, while "5." and ".5" pass.
    if (mantissaDigits == 0) return std::nullopt;
    if (i < n && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < n && (trimmed[i] == '+' || trimmed[i] == '-')) {
            if (trimmed[i] == '-') out += '-';
            ++i;
        }
        int exponentDigits = 0;
        for (; i < n && trimmed[i] >= '0' && trimmed[i] <= '9'; ++i) {
            out += static_cast<char>(trimmed[i].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0) return std::nullopt;
    }
    // Leftover characters reject the whole text: "12 mm" fails, and so does "1.234,5" with a comma
    // as separator, since digit grouping is not accepted.
    if (i != n) return std::nullopt;
    return out;
}

std::optional<float> parseWithSeparator(const QString& text, QChar separator)
{
    const auto number = normalisedNumber(text, separator);
    if (!number) return std::nullopt;
    float value = 0.0F;
    const char* first = number->data();
    const char* last = first + number->size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small to represent is zero; too large is no number at all.
        const double wide = std::strtod(number->c_str(), nullptr);
        // from_chars reports both ends of the range with the same error, so the size of the double
        // tells them apart: 1E-50 becomes zero and keeps its sign, 1E+39 is refused.
        if (std::fabs(wide) < 1.0) return std::signbit(wide) ? -0.0F : 0.0F;
        return std::nullopt;
    }
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

std::optional<float> TextToSingle(const QString& text, const QLocale& locale)
{
    return parseWithSeparator(text, decimalSeparatorOf(locale));
}

// The point is tried first, then the locale's separator: where that is a comma, "1.5" and "1,5"
// both give 1.5.
std::optional<float> DeviceTextToSingle(const QString& text, const QLocale& locale)
{
    if (auto value = parseWithSeparator(text, QChar('.'))) return value;
    return TextToSingle(text, locale);
}

std::optional<int16_t> TextToInteger(const QString& text, const QLocale& locale)
{
    const auto value = TextToSingle(text, locale);
    if (!value) return std::nullopt;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    const double rounded = std::nearbyint(static_cast<double>(*value));
    // Checked after rounding and before the cast, which is undefined out of range: 32767.4 gives
    // 32767, but 32767.5 rounds to 32768 and is refused.
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<int16_t>(rounded);
}

QString IntegerToText(int16_t value)
{
    return QString::number(value);
}

QString SingleToText(float value, const QLocale& locale)
{
    // Negative zero compares equal as well, so it is written without its sign.
    if (value == 0.0F) return QStringLiteral("0");
    // 'G' with seven digits: trailing zeros dropped, exponent form ("1E+07")
    // below 1E-4 and from 1E+07 on.
    QString text = QString::number(static_cast<double>(value), 'G', 7);
    const QChar separator = decimalSeparatorOf(locale);
    if (separator != '.') text.replace(QChar('.'), separator);
    return text;
}
