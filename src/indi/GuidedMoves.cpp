// Guided moves: a client's new position in steps becomes a target that the
// person at the telescope turns the knob to. The steps stay Busy, following
// the reading, until it has held within the tolerance; a stop, a new target,
// a reading that is no longer live or no progress for the time-out end it.
#include "GuidedMoveTexts.h"
#include "NumberLimits.h"
#include "ReadingNumbers.h"
#include "ZelmarFocusDriver.h"

#include <libindi/indidriver.h>
#include <libindi/indilogger.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr const char* kMoveRefused = "ZelmarFocus only reads the position: turn the focuser by hand";

enum TargetText { kTargetSteps, kTarget, kDistance, kDirection, kStage };

} // namespace

void ZelmarFocusDriver::initGuidedMoveProperties()
{
    const char* dev = getDeviceName();
    m_guidedSP[0].fill("INDI_ENABLED", "On", ISS_ON);
    m_guidedSP[1].fill("INDI_DISABLED", "Off", ISS_OFF);
    m_guidedSP.fill(dev, "GUIDED_MOVES", "Guided moves", OPTIONS_TAB, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    m_abortSP[0].fill("ABORT", "Stop", ISS_OFF);
    m_abortSP.fill(dev, "FOCUS_ABORT_MOTION", "Stop", MAIN_CONTROL_TAB, IP_RW, ISR_ATMOST1, 0, IPS_IDLE);
    m_targetTP[kTargetSteps].fill("TARGET_STEPS", "Steps", "");
    m_targetTP[kTarget].fill("TARGET", "Units", "");
    m_targetTP[kDistance].fill("DISTANCE", "Left", "");
    m_targetTP[kDirection].fill("DIRECTION", "Turn", "");
    m_targetTP[kStage].fill("STAGE", "Stage", "");
    m_targetTP.fill(dev, "FOCUS_TARGET", "Target", MAIN_CONTROL_TAB, IP_RO, 0, IPS_IDLE);
    m_toleranceNP[0].fill("TOLERANCE", "Steps", "%.0f", 1, 100000000, 0,
                          static_cast<double>(kDefaultGuideToleranceSteps));
    m_toleranceNP.fill(dev, "GUIDE_TOLERANCE", "Guide tolerance", OPTIONS_TAB, IP_RW, 0, IPS_IDLE);
    m_timeoutNP[0].fill("TIMEOUT", "Seconds", "%.0f", 5, 86400, 0, kDefaultGuideTimeoutSeconds);
    m_timeoutNP.fill(dev, "GUIDE_TIMEOUT", "Guide timeout", OPTIONS_TAB, IP_RW, 0, IPS_IDLE);
}

void ZelmarFocusDriver::defineGuidedMoveProperties()
{
    defineProperty(m_guidedSP);
    defineProperty(m_toleranceNP);
    defineProperty(m_timeoutNP);
    // Kept in INDI's configuration: libindi loads it only when a client asks.
    for (const char* name : {m_guidedSP.getName(), m_toleranceNP.getName(), m_timeoutNP.getName()})
        loadConfig(true, name);
}

void ZelmarFocusDriver::deleteGuidedMoveProperties()
{
    for (const char* name : {m_guidedSP.getName(), m_toleranceNP.getName(), m_timeoutNP.getName()})
        deleteProperty(name);
}

void ZelmarFocusDriver::offerMoves(bool offered)
{
    if (offered == m_movesOffered) return;
    if (offered) {
        m_movesOffered = true;
        defineProperty(m_stepsNP);
        defineProperty(m_abortSP);
        defineProperty(m_targetTP);
        publishSteps(m_position && !m_silent && !m_portLost ? IPS_OK : IPS_ALERT);
        return;
    }
    stopGuidedMove("Guided moves are off");
    // A camera keeps the last position it saw: the last one it sees says "none".
    m_stepsNP[0].setValue(kNoSteps);
    m_stepsNP.setState(IPS_ALERT);
    m_stepsNP.apply();
    for (const char* name : {m_stepsNP.getName(), m_abortSP.getName(), m_targetTP.getName()})
        deleteProperty(name);
    m_movesOffered = false;
    m_timedOutTarget.reset();
}

void ZelmarFocusDriver::saveGuidedMoveItems(FILE* file)
{
    m_guidedSP.save(file);
    m_toleranceNP.save(file);
    m_timeoutNP.save(file);
}

bool ZelmarFocusDriver::guidedMovesOn() const
{
    return m_guidedSP[0].getState() == ISS_ON;
}

double ZelmarFocusDriver::secondsNow() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> ZelmarFocusDriver::liveSteps() const
{
    if (!m_position || m_silent || m_portLost) return std::nullopt;
    const ReadingSteps steps = ReadingToSteps(*m_position, m_values.stepsOrigin, m_values.stepsPerUnit);
    if (steps.kind != ReadingSteps::Kind::Steps) return std::nullopt;
    return steps.steps;
}

bool ZelmarFocusDriver::newMoveTarget(double values[], char* names[], int n)
{
    double requested = -1;
    for (int k = 0; k < n; ++k)
        if (m_stepsNP[0].isNameMatch(names[k])) requested = values[k];
    if (!m_movesOffered) {
        // From a client that kept the steps' definition: told, and nothing moves.
        LOGF_WARN("%s", kMoveRefused);
        return true;
    }
    if (!std::isfinite(requested) || requested < 0 || requested > static_cast<double>(kLargestSteps)) {
        m_stepsNP.setState(IPS_ALERT);
        m_stepsNP.apply();
        LOGF_WARN("A target must lie between 0 and %lld steps.", static_cast<long long>(kLargestSteps));
        return true;
    }
    const auto target = static_cast<std::int64_t>(std::llround(requested));
    const double targetUnits = StepsToUnits(target, m_values.stepsOrigin, m_values.stepsPerUnit);
    m_targetTP[kTargetSteps].setText(std::to_string(target));
    m_targetTP[kTarget].setText(UnitsText(targetUnits));
    const std::optional<std::int64_t> now = liveSteps();
    if (!now) {
        // Busy first, so that a client sees the move taken and then ended:
        // the same Alert it already had would be dropped as no news.
        m_move.stop();
        m_stepsNP.setState(IPS_BUSY);
        m_stepsNP.apply();
        showTarget(std::nullopt, "not live", IPS_ALERT);
        m_stepsNP.setState(IPS_ALERT);
        m_stepsNP.apply();
        LOGF_WARN("The reading is not live: no move to %s can be guided now.",
                  UnitsText(targetUnits).c_str());
        return true;
    }
    if (m_move.active() && target == m_move.target()) {
        // Asked again, as Ekos does when the steps have not changed for a
        // while: the move goes on, its time-out with it.
        m_stepsNP.setState(IPS_BUSY);
        m_stepsNP.apply();
        return true;
    }
    if (m_timedOutTarget == target) {
        // Asked again right after nobody turned to it: answered at once, so
        // that a capture program's retries end instead of waiting out each one.
        m_timedOutTarget.reset();
        m_stepsNP[0].setValue(static_cast<double>(*now));
        m_stepsNP.setState(IPS_BUSY);
        m_stepsNP.apply();
        m_stepsNP.setState(IPS_OK);
        m_stepsNP.apply();
        LOGF_WARN("Nobody turned to %s: the focuser stays at %s.", UnitsText(targetUnits).c_str(),
                  UnitsText(ShownReading(*m_position)).c_str());
        return true;
    }
    m_timedOutTarget.reset();
    m_move.start(
        target, *now, secondsNow(),
        GuideRules{static_cast<std::int64_t>(m_toleranceNP[0].getValue()), m_timeoutNP[0].getValue()});
    m_stepsNP[0].setValue(static_cast<double>(*now));
    m_stepsNP.setState(IPS_BUSY);
    m_stepsNP.apply();
    LOGF_INFO("%s", TurnInstruction(targetUnits, ShownReading(*m_position)).c_str());
    showTarget(now, "turn", IPS_BUSY);
    return true;
}

IPState ZelmarFocusDriver::followGuidedMove(std::optional<std::int64_t> steps)
{
    if (!steps) {
        m_move.stop();
        showTarget(std::nullopt, "not live", IPS_ALERT);
        LOGF_WARN("The reading is not live: the move to %s ended.", m_targetTP[kTarget].getText());
        return IPS_ALERT;
    }
    switch (m_move.onReading(*steps, secondsNow())) {
    case GuidedMove::Step::Idle: return IPS_OK;
    case GuidedMove::Step::Reached:
        showTarget(steps, "done", IPS_OK);
        LOGF_INFO("At %s: done.", UnitsText(ShownReading(*m_position)).c_str());
        return IPS_OK;
    case GuidedMove::Step::TimedOut:
        m_timedOutTarget = m_move.target();
        showTarget(steps, "timed out", IPS_ALERT);
        LOGF_WARN("No progress toward %s for %.0f s: the move ended at %s.", m_targetTP[kTarget].getText(),
                  m_timeoutNP[0].getValue(), UnitsText(ShownReading(*m_position)).c_str());
        return IPS_ALERT;
    case GuidedMove::Step::Settling: showTarget(steps, "hold still", IPS_BUSY); return IPS_BUSY;
    case GuidedMove::Step::Turning: showTarget(steps, "turn", IPS_BUSY); return IPS_BUSY;
    }
    return IPS_BUSY;
}

void ZelmarFocusDriver::showTarget(std::optional<std::int64_t> steps, const char* stage, IPState state)
{
    if (steps && m_position) {
        const double targetUnits = StepsToUnits(m_move.target(), m_values.stepsOrigin, m_values.stepsPerUnit);
        const double nowUnits = ShownReading(*m_position);
        m_targetTP[kDistance].setText(UnitsText(std::fabs(targetUnits - nowUnits)));
        m_targetTP[kDirection].setText(
            GuideDirection(m_move.target(), *steps, static_cast<std::int64_t>(m_toleranceNP[0].getValue())));
    }
    m_targetTP[kStage].setText(stage);
    m_targetTP.setState(state);
    if (m_defined) m_targetTP.apply();
}

void ZelmarFocusDriver::stopGuidedMove(const char* why)
{
    if (!m_move.active()) return;
    m_move.stop();
    const std::optional<std::int64_t> now = liveSteps();
    showTarget(now, "stopped", IPS_OK);
    const std::string at = m_position ? UnitsText(ShownReading(*m_position)) : std::string("no reading");
    LOGF_INFO("%s at %s: the move to %s ended.", why, at.c_str(), m_targetTP[kTarget].getText());
    m_stepsNP[0].setValue(now ? static_cast<double>(*now) : kNoSteps);
    m_stepsNP.setState(now ? IPS_OK : IPS_ALERT);
    m_stepsNP.apply();
}

bool ZelmarFocusDriver::newGuidedMoveSwitch(const char* name, ISState* states, char* names[], int n)
{
    if (m_abortSP.isNameMatch(name)) {
        if (!m_movesOffered) return true;
        stopGuidedMove("Stopped");
        m_abortSP.reset();
        m_abortSP.setState(IPS_OK);
        m_abortSP.apply();
        return true;
    }
    if (!m_guidedSP.isNameMatch(name)) return false;
    if (!m_guidedSP.update(states, names, n)) {
        m_guidedSP.setState(IPS_ALERT);
        m_guidedSP.apply();
        return true;
    }
    m_guidedSP.setState(IPS_OK);
    m_guidedSP.apply();
    // Ekos looks at a focuser's properties once, when it takes the focuser:
    // a change counts there from the next start of its profile.
    if (m_defined) offerMoves(guidedMovesOn());
    if (!isConfigLoading())
        saveQuietly(m_guidedSP.getName(),
                    IUGetConfigOnSwitchName(getDeviceName(), m_guidedSP.getName(), nullptr, 0) == 0);
    return true;
}

bool ZelmarFocusDriver::newGuidedMoveNumber(const char* name, double values[], char* names[], int n)
{
    if (m_stepsNP.isNameMatch(name)) return newMoveTarget(values, names, n);
    auto* property = m_toleranceNP.isNameMatch(name) ? std::addressof(m_toleranceNP)
                     : m_timeoutNP.isNameMatch(name) ? std::addressof(m_timeoutNP)
                                                     : nullptr;
    if (property == nullptr) return false;
    if (!WithinLimits(*property, values, names, n) || !property->update(values, names, n)) {
        property->setState(IPS_ALERT);
        property->apply();
        LOGF_WARN("%s must lie between %g and %g.", property->getLabel(), (*property)[0].getMin(),
                  (*property)[0].getMax());
        return true;
    }
    // Whole steps and seconds: the rules count in them.
    (*property)[0].setValue(std::round((*property)[0].getValue()));
    property->setState(IPS_OK);
    property->apply();
    double stored = 0;
    if (!isConfigLoading())
        saveQuietly(property->getName(), IUGetConfigNumber(getDeviceName(), property->getName(),
                                                           (*property)[0].getName(), &stored) == 0);
    return true;
}
