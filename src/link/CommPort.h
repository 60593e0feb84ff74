#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

// A refused step of the serial control: the handler that made the call decides
// what the user sees.
class CommPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // `reason` tells the user which device was tried and why it failed.
    CommPortError(const std::string& what, QString reason)
        : std::runtime_error(what)
        , m_reason(std::move(reason))
    {
    }
    // Empty when there is nothing to tell beyond the message itself.
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// The serial control the link handlers drive. Every setter throws CommPortError
// when the control refuses the step.
class CommPort {
public:
    virtual ~CommPort() = default;

    // Port number n for the next open (COMn). Only while the port is closed.
    virtual void setCommPort(int16_t portNumber) = 0;
    // "baud,parity,data bits,stop bits", such as "4800,E,7,2"; used at the next open.
    virtual void setSettings(const QString& settings) = 0;
    virtual void setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    // Modem lines; setting them while the port is closed does nothing and does not fail.
    virtual void setDTREnable(bool enable) = 0;
    virtual void setRTSEnable(bool enable) = 0;
    // Hands the text to the driver before returning, so that a reply window
    // started next counts from its leaving; fails while the port is closed.
    virtual void setOutput(const QString& text) = 0;
    // Everything received since the previous read, removed from the receive buffer.
    virtual QString input() = 0;

    // Whether the device that went away is there again and may be opened: the
    // same device, not another that took its name meanwhile.
    virtual bool deviceIsBack() const = 0;
    // The device that went away, as the user can recognise it.
    virtual QString awaitedDevice() const = 0;
    // Called, from the event loop, when the device went away while the port
    // was open; the port is closed by then.
    void onDeviceLost(std::function<void()> handler) { m_deviceLost = std::move(handler); }

protected:
    void tellDeviceLost() const
    {
        if (m_deviceLost) m_deviceLost();
    }

private:
    std::function<void()> m_deviceLost;
};
