// INDI's requests to the driver's handlers: numbers that are no numbers
// refused, moves to the guided moves, the rest to the setpoints, the scale,
// the notes and libindi's own properties. Every refusal is told as a tagged
// warning, which clients show to the user; a message on the property itself
// is shown nowhere by KStars.
#include "ZelmarFocusDriver.h"

#include <libindi/indilogger.h>

#include <cmath>
#include <cstring>

void ZelmarFocusDriver::restartPolling()
{
    if (m_pollTimer < 0) return;
    RemoveTimer(m_pollTimer);
    // A poll already sent keeps its reply window: the shortest period is longer.
    m_pollTimer = SetTimer(getCurrentPollingPeriod());
}

bool ZelmarFocusDriver::ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n)
{
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
        if (m_maxStepsNP.isNameMatch(name)) {
            m_maxStepsNP.setState(IPS_ALERT);
            if (m_defined) m_maxStepsNP.apply();
            LOG_WARN("The largest step count is fixed.");
            return true;
        }
        // A range check lets NaN through: a poll period of NaN would stop polling.
        for (int k = 0; k < n; ++k) {
            if (std::isfinite(values[k])) continue;
            if (auto property = getNumber(name); property.isValid()) {
                property.setState(IPS_ALERT);
                property.apply();
                LOGF_WARN("%s takes a number.", property.getLabel());
            }
            return false;
        }
        if (newGuidedMoveNumber(name, values, names, n) || newStepsScale(name, values, names, n) ||
            newSetpoint(name, values, names, n))
            return true;
    }
    const bool handled = INDI::DefaultDevice::ISNewNumber(dev, name, values, names, n);
    if (handled && name != nullptr && std::strcmp(name, "POLLING_PERIOD") == 0) restartPolling();
    return handled;
}

bool ZelmarFocusDriver::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n)
{
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
        if (std::strcmp(name, "CONNECTION") == 0 && m_portLost) {
            // libindi takes a connection in Alert for one already closed and
            // would only flip the switch: the reconnecting must end here.
            for (int k = 0; k < n; ++k) {
                if (std::strcmp(names[k], "DISCONNECT") == 0 && states[k] == ISS_ON) {
                    Disconnect();
                    setConnected(false, IPS_IDLE);
                    updateProperties();
                    return true;
                }
            }
        }
        if (newGuidedMoveSwitch(name, states, names, n) || newValueSwitch(name, states, names, n))
            return true;
    }
    return INDI::DefaultDevice::ISNewSwitch(dev, name, states, names, n);
}

bool ZelmarFocusDriver::ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n)
{
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 && newNote(name, texts, names, n))
        return true;
    return INDI::DefaultDevice::ISNewText(dev, name, texts, names, n);
}
