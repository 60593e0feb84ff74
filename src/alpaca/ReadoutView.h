#pragma once

#include "core/SetpointCount.h"

#include <array>
#include <optional>
#include <string>

// What the readout page shows, as the bridge last saw it of the driver. The
// driver's numbers are kept as it sent them; the page gets them as decimal
// texts with the driver's five places.
struct ReadoutView {
    // An INDI property's state, as the driver set it; Unknown until it came.
    enum class State { Unknown, Idle, Ok, Busy, Alert };

    bool serverLinked = false;
    bool driverConnected = false;
    std::optional<double> reading; // READOUT_POSITION.POSITION
    State readingState = State::Unknown;
    bool readingStale = false;               // not updated for three of the driver's poll periods
    std::optional<double> readingAgeSeconds; // since the last live reading
    std::optional<double> relative;          // READOUT_RELATIVE.RELATIVE_POSITION
    State relativeState = State::Unknown;
    std::optional<double> steps; // ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION
    State stepsState = State::Unknown;

    struct Setpoint {
        std::optional<double> value;     // SETPOINT_n.SETPOINT_n
        std::string note;                // SETPOINT_n_NOTE.NOTE_n
        State nearness = State::Unknown; // SETPOINT_NEARNESS.NEARNESS_n: Ok on it, Busy near
    };
    std::array<Setpoint, kSetpointCount> setpoints;

    // FOCUS_TARGET, the guided move, while the driver has it.
    struct Target {
        std::string steps, target, distance, direction, stage;
        State state = State::Unknown;
    };
    std::optional<Target> target;
};
