// indi_zelmarfocus: libindi's driver main finds the device through this instance.
#include "ZelmarFocusDriver.h"

#include <memory>

static std::unique_ptr<ZelmarFocusDriver> driver(new ZelmarFocusDriver());
