#pragma once

#include "core/Nearness.h"

#include <libindi/indiapi.h>

// A setpoint's light as the window colours its box: Ok where the box is green
// (exactly on it), Busy where it is yellow (near), Idle where it keeps the
// window's colour.
IPState NearnessLight(Nearness nearness);
