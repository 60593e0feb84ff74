#pragma once

#include <libindi/indipropertynumber.h>

// Whether every value a client sent lies within its element's limits. Checked
// before libindi's own update, whose refusal is an untagged message that
// clients show nowhere.
inline bool WithinLimits(const INDI::PropertyNumber& property, const double values[], char* const names[],
                         int n)
{
    for (int k = 0; k < n; ++k) {
        const auto* element = property.findWidgetByName(names[k]);
        if (element != nullptr && (values[k] < element->getMin() || values[k] > element->getMax()))
            return false;
    }
    return true;
}
