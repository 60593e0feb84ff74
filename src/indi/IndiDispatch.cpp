// INDI's requests to the driver's handlers: moves refused at once, numbers
// that are no numbers refused, the rest to the setpoints, the scale, the notes
// and libindi's own properties.
#include "ZelmarFocusDriver.h"

#include <libindi/indilogger.h>

#include <cmath>
#include <cstring>

namespace {

constexpr const char* kMoveRefused = "ZelmarFocus only reads the position: turn the focuser by hand";

} // namespace

bool ZelmarFocusDriver::refusedMove(const char* name)
{
    // The only move the driver offers a client is a new position in steps (no
    // relative move, motion, abort or sync is defined). It is answered at
    // once, so that Ekos stops with an error rather than waiting for a move
    // that never comes; the steps stay what the unit says.
    if (!m_stepsNP.isNameMatch(name)) return false;
    m_stepsNP.setState(IPS_ALERT);
    if (m_defined)
        m_stepsNP.apply("%s", kMoveRefused);
    else
        IDMessage(getDeviceName(), "%s", kMoveRefused);
    return true;
}

bool ZelmarFocusDriver::ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n)
{
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
        if (refusedMove(name)) return true;
        if (m_maxStepsNP.isNameMatch(name)) {
            m_maxStepsNP.setState(IPS_ALERT);
            if (m_defined) m_maxStepsNP.apply("The largest step count is fixed.");
            return true;
        }
        // A range check lets NaN through: a poll period of NaN would stop polling.
        for (int k = 0; k < n; ++k) {
            if (std::isfinite(values[k])) continue;
            if (auto property = getNumber(name); property.isValid()) {
                property.setState(IPS_ALERT);
                property.apply("%s takes a number.", property.getLabel());
            }
            return false;
        }
        if (newStepsScale(name, values, names, n) || newSetpoint(name, values, names, n)) return true;
    }
    return INDI::DefaultDevice::ISNewNumber(dev, name, values, names, n);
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
        if (refusedMove(name)) return true;
        if (newValueSwitch(name, states, names, n)) return true;
    }
    return INDI::DefaultDevice::ISNewSwitch(dev, name, states, names, n);
}

bool ZelmarFocusDriver::ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n)
{
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 && newNote(name, texts, names, n))
        return true;
    return INDI::DefaultDevice::ISNewText(dev, name, texts, names, n);
}
