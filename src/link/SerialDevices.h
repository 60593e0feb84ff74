#pragma once

#include <QList>
#include <QMap>
#include <QString>

// A serial device present on this computer now.
struct SerialDevice {
    QString path;         // /dev/ttyUSB0
    QString description;  // FT232R USB UART
    QString manufacturer; // FTDI
    QString serialNumber; // A1234567
    QString byIdPath;     // /dev/serial/by-id/usb-FTDI_..., empty where the system gives none
};

// The serial devices present now, asked afresh at each call.
class SerialDeviceList {
public:
    virtual ~SerialDeviceList() = default;
    virtual QList<SerialDevice> devices() const = 0;
};

// The system's devices as Qt finds them, with their stable names below
// /dev/serial/by-id, which stay the same whichever socket an adapter is in.
class SystemSerialDevices : public SerialDeviceList {
public:
    QList<SerialDevice> devices() const override;
};

// The links in a by-id folder, keyed by the device each one leads to.
QMap<QString, QString> StableNames(const QString& byIdFolder);

// The device, if present, that this path leads to (through links).
const SerialDevice* DeviceAt(const QList<SerialDevice>& devices, const QString& path);
