// The steps per unit and the origin of the steps: how a reading becomes the
// focuser position that cameras write into their images.
#include "MarksAndScale.h"
#include "NumberLimits.h"
#include "ZelmarFocusDriver.h"

#include <libindi/indilogger.h>

#include <memory>

bool ZelmarFocusDriver::newStepsScale(const char* name, double values[], char* names[], int n)
{
    auto* property = m_originNP.isNameMatch(name)         ? std::addressof(m_originNP)
                     : m_stepsPerUnitNP.isNameMatch(name) ? std::addressof(m_stepsPerUnitNP)
                                                          : nullptr;
    if (property == nullptr) return false;
    // INDI's configuration holds neither any more: an old one loaded again
    // must not bring old values back.
    if (isConfigLoading()) return true;
    if (!WithinLimits(*property, values, names, n) || !property->update(values, names, n)) {
        property->setState(IPS_ALERT);
        if (m_defined) property->apply();
        LOGF_WARN("%s must lie between %g and %g.", property->getLabel(), (*property)[0].getMin(),
                  (*property)[0].getMax());
        return true;
    }
    m_values.stepsPerUnit = m_stepsPerUnitNP[0].getValue();
    m_values.stepsOrigin = m_originNP[0].getValue();
    storeValues();
    property->setState(IPS_OK);
    if (m_defined) property->apply();
    m_outOfRange = false; // a new setting is told again when it leaves the range
    publishReading();
    return true;
}
