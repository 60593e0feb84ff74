#include "MoveTracker.h"

void MoveTracker::moveSent(Clock::time_point now)
{
    m_moveSent = now;
    m_haltSent.reset();
}

void MoveTracker::haltSent(Clock::time_point now)
{
    m_haltSent = now;
    m_moveSent.reset();
}

void MoveTracker::stepsState(State state)
{
    m_steps = state;
    // Busy is the driver's yes to a move, Alert its no. An Ok may be a poll
    // sent before the request reached the driver: it answers nothing.
    if (state == State::Busy || state == State::Alert) m_moveSent.reset();
    haltTakenUp();
}

void MoveTracker::targetState(State state)
{
    m_target = state;
    haltTakenUp();
}

// A Busy may likewise be a poll sent before the Halt; the end of both is not.
void MoveTracker::haltTakenUp()
{
    if (m_steps != State::Busy && m_target != State::Busy) m_haltSent.reset();
}

void MoveTracker::reset()
{
    *this = MoveTracker();
}

bool MoveTracker::moving(Clock::time_point now) const
{
    if (m_haltSent && now - *m_haltSent < kPatience) return false;
    if (m_moveSent && now - *m_moveSent < kPatience) return true;
    // Both until both ended, whichever of the two the driver sends first.
    return m_steps == State::Busy || m_target == State::Busy;
}
