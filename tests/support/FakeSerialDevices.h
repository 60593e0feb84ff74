#pragma once

#include "link/SerialDevices.h"

// The serial devices a test says are present; none unless it adds some.
class FakeSerialDevices : public SerialDeviceList {
public:
    QList<SerialDevice> devices() const override { return present; }
    QList<SerialDevice> present;
};
