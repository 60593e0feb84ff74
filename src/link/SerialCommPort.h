#pragma once

#include "CommPort.h"
#include "core/DeviceIdentityReader.h"
#include "core/LineSettings.h"
#include "core/ParityMarkDecoder.h"

#include <QObject>
#include <QSerialPort>
#include <QStringList>

// The serial control on a real device (or a pseudo-terminal) through QSerialPort.
// Line settings are handed over before the open, as the control promises; a
// pseudo-terminal then keeps its own 8 bits without parity. A device without
// modem lines takes DTR and RTS as no-ops. When the device goes away the port
// is closed at the first sign, so the owner sees it closed and nothing spins,
// and the owner is told.
// A device that another running program has locked the classic way, under
// any name the port's link leads through, is not opened, so that its lock
// file stays in place; nor is one that another process holds by flock. While
// open, the device is held by flock in turn. Who the device is gets noted at
// each open, so that after a loss only that device is taken back.
class SerialCommPort : public QObject, public CommPort {
    Q_OBJECT
public:
    explicit SerialCommPort(QString configFolder, QObject* parent = nullptr);

    void setCommPort(int16_t portNumber) override;
    void setSettings(const QString& settings) override;
    void setPortOpen(bool open) override;
    bool portOpen() const override;
    void setDTREnable(bool enable) override;
    void setRTSEnable(bool enable) override;
    void setOutput(const QString& text) override;
    QString input() override;
    bool deviceIsBack() const override;
    QString awaitedDevice() const override;

    // Where to look for other programs' lock files; the system's folders by default.
    void setLockFolders(const QStringList& folders) { m_lockFolders = folders; }
    // Where to learn who a device is; the system's sysfs and stable names by default.
    void setDeviceIdentitySources(const DeviceIdentitySources& sources) { m_identitySources = sources; }

    // The receive buffer is bounded so that a flooding device cannot eat memory.
    static constexpr qint64 kReceiveBufferSize = 1024;
    static constexpr int kHighestPortNumber = 255;

private:
    void onError(QSerialPort::SerialPortError error);
    void probeDevice();
    void setModemLine(bool enable, bool (QSerialPort::*setter)(bool));

    QString m_configFolder;
    QStringList m_lockFolders;
    DeviceIdentitySources m_identitySources;
    DeviceIdentity m_openedDevice; // the device of the last open, also once it is gone
    QSerialPort m_port;
    int16_t m_portNumber = 1;
    LineSettings m_lineSettings{}; // all zero until setSettings
    bool m_hasModemLines = false;
    bool m_marksParityErrors = false;
    ParityMarkDecoder m_decoder;
};
