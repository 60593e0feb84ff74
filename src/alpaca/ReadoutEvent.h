#pragma once

#include "ReadoutView.h"

#include <optional>
#include <string>

// A number as a decimal text with a fixed count of places, the same in every
// locale ("12.34500"); nothing for a number that is not finite.
std::optional<std::string> DecimalText(double value, int places);

// Whether the reading on the page is the focuser's now: the driver linked,
// its reading there, Ok and fresh.
bool ReadingIsLive(const ReadoutView& view);

// One update of the readout page, as compact JSON. The age of the reading is
// left out, so that two updates compare equal unless something the page
// shows changed; WithReadingAge puts it in when the update is sent.
std::string ReadoutEventJson(const ReadoutView& view);
std::string WithReadingAge(const std::string& json, std::optional<double> ageSeconds);
