#pragma once

#include "link/CommPort.h"

#include <QStringList>

// A serial control that records every call in order ("PortOpen=true",
// "Output=?\r", "Input"...) and fails on cue, for what a pseudo-terminal
// cannot show: modem lines, a refused step, a device that disappears.
class FakeCommPort : public CommPort {
public:
    void setCommPort(int16_t portNumber) override;
    void setSettings(const QString& settings) override;
    void setPortOpen(bool open) override;
    bool portOpen() const override;
    void setDTREnable(bool enable) override;
    void setRTSEnable(bool enable) override;
    void setOutput(const QString& text) override;
    QString input() override;
    bool deviceIsBack() const override;
    QString awaitedDevice() const override { return awaited; }

    // The device goes away: the port reads as closed from now on.
    void unplug() { m_open = false; }
    // ...and the serial layer tells the window so, as the real one does.
    void unplugAndTell()
    {
        unplug();
        tellDeviceLost();
    }

    QStringList calls;
    QString pendingInput;                                     // what the next input() returns
    QStringList failOn;                                       // calls (as recorded) that throw CommPortError
    bool deviceExists = true;                                 // opening fails when false
    bool deviceBack = false;                                  // what deviceIsBack() answers
    QString awaited = QStringLiteral("USB adapter A1234567"); // what awaitedDevice() answers
    bool dtr = false;
    bool rts = false;
    QString written;

private:
    void record(const QString& call) const;
    bool m_open = false;
};
