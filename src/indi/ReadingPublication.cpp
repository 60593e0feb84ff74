// The reading to the clients: the position, the steps the cameras write into
// their images, the reading from the zero mark, the setpoints' lights, and
// whether all that is live.
#include "NearnessLight.h"
#include "ReadingNumbers.h"
#include "ZelmarFocusDriver.h"
#include "core/Nearness.h"
#include "core/PositionFormat.h"

#include <libindi/indilogger.h>

#include <memory>
#include <optional>

void ZelmarFocusDriver::publishReading()
{
    if (!m_position || !m_online) return;
    const IPState live = m_silent || m_portLost ? IPS_ALERT : IPS_OK;
    m_readingNP[0].setValue(ShownReading(*m_position));
    m_readingNP.setState(live);
    m_readingNP.apply();
    publishSteps(live);
    if (const auto relative = OffsetValue(*m_position, m_values.zeroMark)) {
        m_relativeNP[0].setValue(ShownReading(*relative));
        m_relativeNP.setState(live);
    } else {
        m_relativeNP.setState(IPS_ALERT);
    }
    m_relativeNP.apply();
}

void ZelmarFocusDriver::publishSteps(IPState live)
{
    if (!m_online) return;
    // Only a live reading in range has steps: anything else is -1, so that
    // no image carries a position that is not the focuser's now.
    const ReadingSteps steps = m_position
                                   ? ReadingToSteps(*m_position, m_values.stepsOrigin, m_values.stepsPerUnit)
                                   : ReadingSteps{};
    const bool inRange = steps.kind == ReadingSteps::Kind::Steps;
    if (live == IPS_OK && m_position) {
        if (!inRange && !m_outOfRange) {
            m_outOfRange = true;
            LOGF_WARN(
                "The reading %.5f lies outside the steps' range 0 ... %lld at the origin %g and %g steps "
                "per unit: change STEPS_ORIGIN (Options tab) so that the focuser's whole travel lies "
                "above it.",
                ShownReading(*m_position), static_cast<long long>(kLargestSteps), m_values.stepsOrigin,
                m_values.stepsPerUnit);
        } else if (inRange) {
            m_outOfRange = false;
        }
    }
    const bool hasSteps = live == IPS_OK && inRange;
    m_readoutStepsNP[0].setValue(hasSteps ? static_cast<double>(steps.steps) : kNoSteps);
    m_readoutStepsNP.setState(hasSteps ? IPS_OK : IPS_ALERT);
    m_readoutStepsNP.apply();
    if (!m_movesOffered) return;
    IPState state = hasSteps ? IPS_OK : IPS_ALERT;
    if (m_move.active()) {
        // A person turning beyond the steps' range is still turning: the
        // range's end stands for the reading in the move's rules.
        std::optional<std::int64_t> guideSteps;
        if (live == IPS_OK && steps.kind != ReadingSteps::Kind::Invalid)
            guideSteps = steps.kind == ReadingSteps::Kind::BelowRange   ? 0
                         : steps.kind == ReadingSteps::Kind::AboveRange ? kLargestSteps
                                                                        : steps.steps;
        state = followGuidedMove(guideSteps);
    }
    m_stepsNP[0].setValue(hasSteps ? static_cast<double>(steps.steps) : kNoSteps);
    m_stepsNP.setState(state);
    m_stepsNP.apply();
}

void ZelmarFocusDriver::publishSetpoints()
{
    if (!m_position || !m_online) return;
    for (std::size_t i = 0; i < kSetpointCount; ++i)
        m_nearnessLP[i].setState(NearnessLight(NearnessOf(m_values.setpoints[i], *m_position)));
    m_nearnessLP.setState(IPS_OK);
    m_nearnessLP.apply();
}

void ZelmarFocusDriver::markReadingNotLive()
{
    for (INDI::PropertyNumber* property : {std::addressof(m_readingNP), std::addressof(m_relativeNP)}) {
        property->setState(IPS_ALERT);
        property->apply();
    }
    publishSteps(IPS_ALERT);
    // A green light would say the focuser sits on a setpoint; nobody knows now.
    for (auto& light : m_nearnessLP)
        light.setState(IPS_ALERT);
    m_nearnessLP.setState(IPS_ALERT);
    m_nearnessLP.apply();
}
