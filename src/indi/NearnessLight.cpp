/*
 * Maps nearness to a light; values outside the enum give Idle.
 */
#include "NearnessLight.h"

IPState NearnessLight(Nearness nearness)
{
    switch (nearness) {
    case Nearness::Exact: return IPS_OK;
    case Nearness::Near: return IPS_BUSY;
    case Nearness::Away: return IPS_IDLE;
    }
    return IPS_IDLE;
}
