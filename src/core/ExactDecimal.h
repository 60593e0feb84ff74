#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A number as its decimal digits, for arithmetic that has no binary rounding:
// digits times ten to the exponent, with a sign.
struct ExactDecimal {
    bool negative = false;
    std::vector<std::uint8_t> digits; // least significant first; none for zero
    int exponent = 0;
};

// The shortest decimal that reads back as the same value: for a reading, the
// digits the unit sent, not the binary value's tail.
ExactDecimal DecimalOf(float value);
ExactDecimal DecimalOf(double value);
// The single as std::to_chars writes it in fixed notation: the same digits as
// DecimalOf below 2^24; above, where singles are whole numbers two or more
// apart, every digit of its exact value (3.4028235e38 has 39 of them). The
// window shows readings so.
ExactDecimal FixedDecimalOf(float value);

ExactDecimal Subtract(const ExactDecimal& a, const ExactDecimal& b);
ExactDecimal Multiply(const ExactDecimal& a, const ExactDecimal& b);

// The one rounding rule for readings: to that many decimal places, halves
// away from zero. Only the first digit dropped decides: a decimal has no
// binary tail behind it that could push a half either way.
ExactDecimal RoundedHalfAway(const ExactDecimal& value, int decimals);

// The nearest integer, halves away from zero; nothing when its magnitude
// exceeds the limit.
std::optional<std::int64_t> RoundedToInteger(const ExactDecimal& value, std::int64_t limit);

// The magnitude's digits with exactly that many places below the point and at
// least one above it, without the point: 12.345 at 5 places is "1234500".
// Digits below those places are cut, not rounded.
std::string DigitsWithPlaces(const ExactDecimal& value, int decimals);
