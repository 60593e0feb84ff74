#pragma once

#include "core/SetpointCount.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// What the user marks on the readout (the zero mark, the setpoints and their
// notes) and the scale that turns a reading into focuser steps: the driver
// keeps them in a file of its own, apart from INDI's configuration.
struct MarksAndScale {
    // Kept in single precision, as the window keeps them.
    float zeroMark = 0.0F;
    std::array<float, kSetpointCount> setpoints{};
    std::array<QString, kSetpointCount> notes{QStringLiteral("Note 1"), QStringLiteral("Note 2"),
                                              QStringLiteral("Note 3"), QStringLiteral("Note 4")};
    double stepsPerUnit = 100000.0;
    double stepsOrigin = 0.0;
};

// A note holds this many characters at most: far beyond any note, far below
// the lengths that break libindi's output.
constexpr int kLongestNote = 4096;
// Readings, setpoints and the origin lie within what a float holds.
constexpr double kReadingRange = 3.4e38;
constexpr double kFewestStepsPerUnit = 1.0;
constexpr double kMostStepsPerUnit = 1e9;

int CharacterCount(const char* utf8);
// A setpoint's name in INDI, counted from 1 as users count them: "SETPOINT_" and
// index 0 give "SETPOINT_1".
std::string SetpointName(const char* stem, std::size_t index, const char* tail = "");
// Whether a number can be a reading, a setpoint, a zero mark or an origin.
bool IsReadingValue(double value);

QByteArray MarksAndScaleToJson(const MarksAndScale& values);
// Nothing when the text is not a whole, valid record: a damaged file is never
// taken for an empty one.
std::optional<MarksAndScale> MarksAndScaleFromJson(const QByteArray& json);
