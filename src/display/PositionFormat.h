#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// Every position text in the window: five decimals ("0.00000"), halves away
// from zero, worked from the exact value the single-precision number holds.
QString FormatPosition(float value, const QLocale& locale = QLocale());

// x minus the zero mark in single precision; nothing when it leaves the range.
std::optional<float> OffsetValue(float value, float zeroOffset);
