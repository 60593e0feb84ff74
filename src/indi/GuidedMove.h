#pragma once

#include <cstdint>

// A move made by a person's hand: the driver names a target in steps, the
// person turns the knob, and the readings tell when the target is reached.
// Pure rules, fed with each live reading and the time it came; the driver
// publishes what they decide.

// Within half of Ekos' default step size (500), so its Linear 1 Pass takes
// the reached position; 0.0025 of a unit at the default 100000 steps a unit.
constexpr std::int64_t kDefaultGuideToleranceSteps = 250;
// Long enough for a person to find the knob in the dark; an Auto Focus run at
// an empty telescope still stops by itself.
constexpr double kDefaultGuideTimeoutSeconds = 120;
// The reading must stay within the tolerance this long, over this many
// readings, so that a hand passing through the target is not taken as done.
constexpr double kGuideSettleSeconds = 1.0;
constexpr int kGuideSettleReadings = 2;

struct GuideRules {
    std::int64_t toleranceSteps = kDefaultGuideToleranceSteps;
    double timeoutSeconds = kDefaultGuideTimeoutSeconds;
};

class GuidedMove {
public:
    enum class Step {
        Idle,     // no move
        Turning,  // away from the target: the person turns
        Settling, // within the tolerance: the person holds still
        Reached,  // held within the tolerance: the move is done
        TimedOut, // no new closest approach for the time-out: the move ends
    };

    // A new target replaces any move under way.
    void start(std::int64_t targetSteps, std::int64_t nowSteps, double nowSeconds, const GuideRules& rules);
    // Each live reading during the move; Reached and TimedOut end it.
    Step onReading(std::int64_t steps, double seconds);
    // Stopped by the client, or the reading is no longer live.
    void stop();

    bool active() const { return m_active; }
    std::int64_t target() const { return m_target; }
    // Out when the readings must grow to reach the target.
    static bool isOutward(std::int64_t fromSteps, std::int64_t toSteps) { return toSteps > fromSteps; }

private:
    bool m_active = false;
    std::int64_t m_target = 0;
    GuideRules m_rules;
    std::int64_t m_closest = 0; // the closest approach so far, in steps
    double m_closestSince = 0;  // when it was made
    int m_readingsWithin = 0;   // readings in a row within the tolerance
    double m_withinSince = 0;   // when the first of them came
};
