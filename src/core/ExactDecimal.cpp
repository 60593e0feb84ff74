/*
 * Does decimal arithmetic on vectors of digits, lowest first, scaled by a power of ten. Binary
 * values enter through the text of std::to_chars; subtraction first brings both operands to one
 * exponent, while multiplication adds the exponents. Zero is an empty vector, and results are
 * trimmed of high zeros, because the zero tests and the comparison by length depend on it.
 */
#include "ExactDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

using Digits = std::vector<std::uint8_t>;

// The back is the most significant end, so only leading zeros go; zeros at the front carry value
// and stay.
void trim(Digits& digits)
{
    while (!digits.empty() && digits.back() == 0)
        digits.pop_back();
}

// A decimal number as std::to_chars writes it ("-12.345", "1.2345e+07"), which
// ignores the C library's locale.
ExactDecimal fromText(const std::string& text)
{
    ExactDecimal decimal;
    const auto e = text.find('e');
    const std::size_t end = e == std::string::npos ? text.size() : e;
    int fractionDigits = 0;
    bool inFraction = false;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c == '.') {
            inFraction = true;
        } else if (c >= '0' && c <= '9') {
            decimal.digits.insert(decimal.digits.begin(), static_cast<std::uint8_t>(c - '0'));
            if (inFraction) ++fractionDigits;
        }
    }
    decimal.negative = text.front() == '-';
    // "1.2345e+07" has the digits 12345 with four after the point, so its exponent is 7 - 4 = 3.
    decimal.exponent = (e == std::string::npos ? 0 : std::stoi(text.substr(e + 1))) - fractionDigits;
    trim(decimal.digits);
    if (decimal.digits.empty()) decimal = ExactDecimal{};
    return decimal;
}

template <typename T> ExactDecimal fromChars(T value, std::chars_format format)
{
    // Infinities and NaN become zero too, so a caller that must tell them apart has to test before
    // converting.
    if (!std::isfinite(value) || value == 0) return ExactDecimal{};
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return fromText(std::string(buffer, result.ptr));
}

// The digits at a lower exponent: the same value with more zeros below.
Digits shifted(const ExactDecimal& value, int exponent)
{
    // The new exponent must not be above the old one: a negative difference would wrap to a huge
    // size. 12 at exponent 0 brought to -2 becomes 1200.
    Digits digits(static_cast<std::size_t>(value.exponent - exponent), 0);
    digits.insert(digits.end(), value.digits.begin(), value.digits.end());
    return digits;
}

int compare(const Digits& a, const Digits& b)
{
    // With no leading zeros and a common exponent, the longer number is the larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Digits add(const Digits& a, const Digits& b)
{
    Digits sum;
    int carry = 0;
    // A carry left after the last digit runs the loop once more: 99 + 1 gets its third digit that
    // way.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        const int digit = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0) + carry;
        sum.push_back(static_cast<std::uint8_t>(digit % 10));
        carry = digit / 10;
    }
    trim(sum);
    return sum;
}

// a - b for a >= b.
Digits subtract(const Digits& a, const Digits& b)
{
    Digits difference;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // For 12 - 5, 2 - 5 gives -3, stored as 7 with a borrow; the next digit is 1 - 0 - 1 = 0
        // and is trimmed away.
        int digit = a[i] - (i < b.size() ? b[i] : 0) - borrow;
        borrow = digit < 0 ? 1 : 0;
        difference.push_back(static_cast<std::uint8_t>(digit + 10 * borrow));
    }
    trim(difference);
    return difference;
}

} // namespace

ExactDecimal DecimalOf(float value)
{
    // The float overload matters: 0.1f gives 0.1 here, but widened to double it would give
    // 0.10000000149011612.
    return fromChars(value, std::chars_format::scientific);
}

ExactDecimal DecimalOf(double value)
{
    return fromChars(value, std::chars_format::scientific);
}

ExactDecimal FixedDecimalOf(float value)
{
    return fromChars(value, std::chars_format::fixed);
}

ExactDecimal Subtract(const ExactDecimal& a, const ExactDecimal& b)
{
    if (b.digits.empty()) return a;
    ExactDecimal negated = b;
    negated.negative = !b.negative;
    if (a.digits.empty()) return negated;
    // Computed as a plus the negated b. For 1.5 - 0.25 the common exponent is -2, the digits
    // become 150 and 25, and as the signs differ the smaller is taken from the larger: 125, or
    // 1.25.
    const int exponent = std::min(a.exponent, b.exponent);
    const Digits x = shifted(a, exponent);
    const Digits y = shifted(negated, exponent);
    ExactDecimal result;
    result.exponent = exponent;
    if (a.negative == negated.negative) {
        result.digits = add(x, y);
        result.negative = a.negative;
    } else if (compare(x, y) >= 0) {
        result.digits = subtract(x, y);
        result.negative = a.negative;
    } else {
        result.digits = subtract(y, x);
        result.negative = negated.negative;
    }
    // Equal values leave no digits, and zero must not carry a minus sign.
    if (result.digits.empty()) result.negative = false;
    return result;
}

ExactDecimal Multiply(const ExactDecimal& a, const ExactDecimal& b)
{
    ExactDecimal product;
    if (a.digits.empty() || b.digits.empty()) return product;
    // A product has at most as many digits as both factors together. 12 times 15 collects 10, 7,
    // 1, 0 from the lowest place up, and the carries turn that into 180.
    std::vector<int> sums(a.digits.size() + b.digits.size(), 0);
    for (std::size_t i = 0; i < a.digits.size(); ++i) {
        for (std::size_t j = 0; j < b.digits.size(); ++j)
            sums[i + j] += a.digits[i] * b.digits[j];
    }
    int carry = 0;
    for (int& sum : sums) {
        sum += carry;
        carry = sum / 10;
        product.digits.push_back(static_cast<std::uint8_t>(sum % 10));
    }
    trim(product.digits);
    product.negative = a.negative != b.negative;
    product.exponent = a.exponent + b.exponent;
    return product;
}

ExactDecimal RoundedHalfAway(const ExactDecimal& value, int decimals)
{
    // For 12.345 at two places one digit is dropped; it is a 5, so 1234 becomes 1235, that is
    // 12.35.
    const int dropped = -decimals - value.exponent;
    if (dropped <= 0) return value;
    // The first digit dropped would be a zero above the number, so the result is zero. When
    // exactly all digits are dropped the top one still decides: 0.5 rounds to 1.
    if (static_cast<std::size_t>(dropped) > value.digits.size()) return ExactDecimal{};
    ExactDecimal rounded;
    rounded.exponent = -decimals;
    rounded.digits.assign(value.digits.begin() + dropped, value.digits.end());
    if (value.digits[static_cast<std::size_t>(dropped) - 1] >= 5) rounded.digits = add(rounded.digits, {1});
    trim(rounded.digits);
    rounded.negative = value.negative && !rounded.digits.empty();
    return rounded;
}

std::optional<std::int64_t> RoundedToInteger(const ExactDecimal& value, std::int64_t limit)
{
    const ExactDecimal rounded = RoundedHalfAway(value, 0);
    std::int64_t magnitude = 0;
    const auto top = static_cast<std::ptrdiff_t>(rounded.digits.size()) - 1 + rounded.exponent;
    for (std::ptrdiff_t place = top; place >= 0; --place) {
        const std::ptrdiff_t index = place - rounded.exponent;
        // Places below the lowest digit kept are zeros (12345 at exponent 2 is 1234500).
        const int digit = index >= 0 && index < static_cast<std::ptrdiff_t>(rounded.digits.size())
                              ? rounded.digits[static_cast<std::size_t>(index)]
                              : 0;
        // Tested before multiplying, so the magnitude cannot overflow. With a limit of 32767, 3276
        // may take a 7, since (32767 - 7) / 10 is 3276, but not an 8, which gives 3275.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return value.negative ? -magnitude : magnitude;
}

std::string DigitsWithPlaces(const ExactDecimal& value, int decimals)
{
    std::string text;
    for (std::ptrdiff_t place = static_cast<std::ptrdiff_t>(value.digits.size()) - 1 + value.exponent;
         place >= -decimals; --place) {
        const std::ptrdiff_t index = place - value.exponent;
        text +=
            static_cast<char>('0' + (index >= 0 && index < static_cast<std::ptrdiff_t>(value.digits.size())
                                         ? value.digits[index]
                                         : 0));
    }
    // A value below one has no digits at its upper places: 0.05 at two places yields "5" and is
    // filled to "005". The sign is left to the caller.
    if (text.size() < static_cast<std::size_t>(decimals) + 1)
        text.insert(0, static_cast<std::size_t>(decimals) + 1 - text.size(), '0');
    return text;
}
