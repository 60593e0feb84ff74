#pragma once

#include <chrono>
#include <optional>

// Whether a guided move runs, as an Alpaca client must see it. The driver's
// states say it once they come; until then the bridge's own Move and Halt
// say it, since a client asks IsMoving right after Move, before the driver's
// Busy can have arrived, and takes false for "done". A request the driver
// never takes up counts no longer than the patience.
// Not locked: the link holds its own lock around it.
class MoveTracker {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Idle, Ok, Busy, Alert };
    static constexpr Clock::duration kPatience = std::chrono::seconds(10);

    void moveSent(Clock::time_point now);
    void haltSent(Clock::time_point now);
    // ABS_FOCUS_POSITION's and FOCUS_TARGET's states as they arrive.
    void stepsState(State state);
    void targetState(State state);
    void reset();

    bool moving(Clock::time_point now) const;

private:
    void haltTakenUp();

    State m_steps = State::Idle;
    State m_target = State::Idle;
    std::optional<Clock::time_point> m_moveSent;
    std::optional<Clock::time_point> m_haltSent;
};
