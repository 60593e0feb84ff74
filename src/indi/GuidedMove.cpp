#include "GuidedMove.h"

#include <cstdlib>

namespace {
std::int64_t distance(std::int64_t a, std::int64_t b)
{
    return a > b ? a - b : b - a;
}
} // namespace

void GuidedMove::start(std::int64_t targetSteps, std::int64_t nowSteps, double nowSeconds,
                       const GuideRules& rules)
{
    m_active = true;
    m_target = targetSteps;
    m_rules = rules;
    m_closest = distance(targetSteps, nowSteps);
    m_closestSince = nowSeconds;
    m_readingsWithin = 0;
}

GuidedMove::Step GuidedMove::onReading(std::int64_t steps, double seconds)
{
    if (!m_active) return Step::Idle;
    const std::int64_t away = distance(m_target, steps);
    // Progress is a new closest approach: a reading that wobbles by a step or
    // two at rest does not keep an unattended move alive.
    if (away < m_closest) {
        m_closest = away;
        m_closestSince = seconds;
    }
    if (away <= m_rules.toleranceSteps) {
        if (m_readingsWithin++ == 0) m_withinSince = seconds;
        if (m_readingsWithin >= kGuideSettleReadings && seconds - m_withinSince >= kGuideSettleSeconds) {
            m_active = false;
            return Step::Reached;
        }
        return Step::Settling;
    }
    m_readingsWithin = 0;
    if (seconds - m_closestSince >= m_rules.timeoutSeconds) {
        m_active = false;
        return Step::TimedOut;
    }
    return Step::Turning;
}

void GuidedMove::stop()
{
    m_active = false;
    m_readingsWithin = 0;
}
