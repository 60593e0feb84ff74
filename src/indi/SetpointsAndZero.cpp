// The setpoints with their notes, and the zero mark: edited by a client or
// taken from the live reading, stored before they are confirmed.
#include "MarksAndScale.h"
#include "ReadingNumbers.h"
#include "ZelmarFocusDriver.h"

#include <libindi/indilogger.h>

#include <memory>
#include <vector>

// True means the request was refused and answered, so the caller returns without changing or
// storing anything.
bool ZelmarFocusDriver::refusedWhileNotLive(INDI::PropertySwitch& action)
{
    if (!m_silent && !m_portLost) return false;
    action.reset();
    action.setState(IPS_ALERT);
    action.apply();
    LOG_WARN("The reading is not live: nothing was taken from it.");
    return true;
}

// Clears the alert that refusedWhileNotLive left, once takePosition has a fresh reading. Switches
// in another state are skipped, so clients get no needless update on each poll.
void ZelmarFocusDriver::reopenValueSwitches()
{
    for (INDI::PropertySwitch* action : {std::addressof(m_zeroSP), std::addressof(m_setSP)}) {
        if (action->getState() != IPS_ALERT) continue;
        action->setState(IPS_OK);
        // The state changes even while m_defined is false; only the sending is held back.
        if (m_defined) action->apply();
    }
}

// Returns true as soon as the name matches a setpoint, even when the value is refused; false means
// the name belongs to no setpoint.
bool ZelmarFocusDriver::newSetpoint(const char* name, double values[], char* names[], int n)
{
    for (std::size_t i = 0; i < kSetpointCount; ++i) {
        auto& property = m_setpointNP[i];
        if (!property.isNameMatch(name)) continue;
        // INDI's configuration holds none of these any more: an old one loaded
        // again must not bring old values back.
        if (isConfigLoading()) return true;
        for (int k = 0; k < n; ++k) {
            if (!property[0].isNameMatch(names[k])) continue;
            // Tested before the cast: 1e39, for instance, is a finite double but too large for a
            // float. The refused value never reaches m_values.
            if (!IsReadingValue(values[k])) {
                property.setState(IPS_ALERT);
                if (m_defined) property.apply();
                LOGF_WARN("Setpoint %d must lie between %g and %g.", static_cast<int>(i + 1), -kReadingRange,
                          kReadingRange);
                return true;
            }
            m_values.setpoints[i] = static_cast<float>(values[k]);
        }
        storeValues();
        // The client gets back the rounded value while m_values keeps the full float: 1.234567 is
        // confirmed as 1.23457.
        property[0].setValue(ShownReading(m_values.setpoints[i]));
        property.setState(IPS_OK);
        if (m_defined) property.apply();
        // The lights compare the setpoints with the last reading, so a changed setpoint can change
        // its light without a new poll.
        publishSetpoints();
        return true;
    }
    return false;
}

// Handles both actions that copy the last reading: one into the zero mark, the other into each
// setpoint whose switch is on.
bool ZelmarFocusDriver::newValueSwitch(const char* name, ISState* states, char* names[], int n)
{
    if (m_zeroSP.isNameMatch(name)) {
        if (refusedWhileNotLive(m_zeroSP)) return true;
        // As in the window: the zero mark is the last reading, 0 before the first.
        m_values.zeroMark = m_position.value_or(0.0F);
        storeValues();
        m_zeroMarkNP[0].setValue(ShownReading(m_values.zeroMark));
        m_zeroMarkNP.setState(IPS_OK);
        m_zeroSP.reset();
        m_zeroSP.setState(IPS_OK);
        if (m_defined) {
            m_zeroSP.apply();
            m_zeroMarkNP.apply();
        }
        // The reading from the zero mark has just changed, so it is sent now instead of after the
        // next reply.
        publishReading();
        return true;
    }
    if (m_setSP.isNameMatch(name)) {
        if (refusedWhileNotLive(m_setSP)) return true;
        // Remembers the changed setpoints, so that all are stored in one go before any of their
        // numbers is confirmed.
        std::vector<std::size_t> taken;
        for (int k = 0; k < n; ++k) {
            // The switch's place in the property serves as the setpoint's index, so both must keep
            // the same order. An unknown name gives a negative index and is skipped.
            const int index = m_setSP.findWidgetIndexByName(names[k]);
            if (index < 0 || states[k] != ISS_ON) continue;
            // The reading as read, never minus the zero mark.
            m_values.setpoints[static_cast<std::size_t>(index)] = m_position.value_or(0.0F);
            taken.push_back(static_cast<std::size_t>(index));
        }
        storeValues();
        m_setSP.reset();
        m_setSP.setState(IPS_OK);
        if (m_defined) m_setSP.apply();
        for (const std::size_t i : taken) {
            m_setpointNP[i][0].setValue(ShownReading(m_values.setpoints[i]));
            m_setpointNP[i].setState(IPS_OK);
            if (m_defined) m_setpointNP[i].apply();
        }
        publishSetpoints();
        return true;
    }
    return false;
}

bool ZelmarFocusDriver::newNote(const char* name, char* texts[], char* names[], int n)
{
    for (std::size_t i = 0; i < kSetpointCount; ++i) {
        auto& property = m_noteTP[i];
        if (!property.isNameMatch(name)) continue;
        if (isConfigLoading()) return true;
        for (int k = 0; k < n; ++k) {
            if (!property[0].isNameMatch(names[k])) continue;
            // The limit counts characters, not bytes, the same measure that MarksAndScaleFromJson
            // applies; a longer note stored here would make the whole record unreadable later.
            if (CharacterCount(texts[k]) > kLongestNote) {
                property.setState(IPS_ALERT);
                if (m_defined) property.apply();
                LOGF_WARN("A note holds at most %d characters: note %d was left as it was.", kLongestNote,
                          static_cast<int>(i + 1));
                return true;
            }
            m_values.notes[i] = QString::fromUtf8(texts[k]);
        }
        storeValues();
        // The text is confirmed from the stored note, so clients see what was kept.
        property[0].setText(m_values.notes[i].toUtf8().constData());
        property.setState(IPS_OK);
        if (m_defined) property.apply();
        return true;
    }
    return false;
}
