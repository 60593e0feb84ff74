#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// Every position text in the window: five decimals ("0.00000"), halves away
// from zero, rounded from the shortest decimal text that reads back as the same
// single, so the unit's own digits come out unchanged (999.990 shows 999.99000).
// Not QLocale::toString: it rounds the binary value, which shows 999.98999.
QString FormatPosition(float value, const QLocale& locale = QLocale());

// x minus the zero mark in single precision; nothing when it leaves the range.
std::optional<float> OffsetValue(float value, float zeroOffset);
