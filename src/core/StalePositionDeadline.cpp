#include "StalePositionDeadline.h"

#include <algorithm>

namespace {
constexpr int kPollTimesBeforeStale = 3;
constexpr int kShortestStaleMs = 1000;
} // namespace

int StaleAfterMs(int pollTimeMs)
{
    return std::max(kPollTimesBeforeStale * pollTimeMs, kShortestStaleMs);
}
