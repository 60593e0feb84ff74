#pragma once

#include "core/DeviceIdentity.h"
#include "core/ParityMarkDecoder.h"

#include <libindi/connectionplugins/connectionserial.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The serial connection to the readout unit: INDI's own port property, port
// list and automatic scan, but always on the unit's line, 4800 baud, 7 data
// bits, even parity, 2 stop bits. Connection::Serial offers 9600 baud and up
// only, so its baud-rate choice is never offered and the port is opened here.
// While open, the line is held by flock, as the window holds it.
class UnitSerialConnection : public Connection::Serial {
public:
    explicit UnitSerialConnection(INDI::DefaultDevice* device);

    // The device stores a property of the connection in INDI's configuration.
    void registerPortSaver(std::function<void(const char* property)> save) { m_savePort = std::move(save); }

    void Activated() override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) override;
    bool saveConfigItems(FILE* fp) override;
    bool Disconnect() override;

    // After the port vanished: closes what is left of it, so that the path can
    // be opened afresh when the device comes back.
    void dropVanishedPort();
    // Opens the port path again; true when it is open.
    bool reopen();
    bool isOpen() const { return PortFD >= 0; }
    // Whether the device last opened is at the port again; another device
    // that took its name is never opened for it.
    bool lostDeviceIsBack();
    // The device last opened, as the user knows it.
    QString awaitedDevice() const;

    void setModemLines(bool raised);
    void setDtr(bool raised);

    enum class WriteResult { Written, Full, Gone };
    // Hands the bytes to the kernel at once, as the window's flushed write does.
    WriteResult write(const QByteArray& bytes);
    // Everything received since the last call, up to the receive buffer's size,
    // with "?" for each character that arrived with a parity error; nothing
    // when the device is gone.
    std::optional<QString> input();
    // Throws away what has arrived and not been read yet.
    void discardInput();

protected:
    bool Connect(const char* port, uint32_t baud) override;
    bool processHandshake() override;

private:
    void setModemLine(int line, bool raised);
    // Closes the line, its exclusive claim and its flock undone.
    void releaseLine();
    static void releaseLine(int fd);

    std::function<void(const char*)> m_savePort;
    bool m_activated = false;
    bool m_reopening = false;
    bool m_marksParityErrors = false;
    ParityMarkDecoder m_decoder;
    DeviceIdentity m_openedDevice; // known also once it is gone
};
