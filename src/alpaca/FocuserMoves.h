#pragma once

#include "AlpacaProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// Guided moves through Alpaca, apart from sockets and INDI.

// The tolerance a driver that does not publish GUIDE_TOLERANCE reaches a target with.
constexpr double kDefaultGuideTolerance = 250;

// Move's Position: a whole number 0…maxStep, else why not.
std::variant<std::int64_t, std::string> ParseMoveTarget(const std::optional<std::string>& text,
                                                        double maxStep);

// The steps Position and DeviceState answer for a live reading: the reading,
// except after a move that ended done, while the reading stays within the
// tolerance of its target: then the target. A client such as N.I.N.A. asks
// for the same move again until Position equals its target, and a hand does
// not stop on the exact step.
double ReportedSteps(const FocuserView& view);
