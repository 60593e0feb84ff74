#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// A sysfs tree in a folder of the test's own, laid out as the kernel lays
// out a USB serial adapter: /class/tty/<tty>/device leads into the adapter's
// interface folder, whose parent (the USB device, named by its place on the
// bus) holds idVendor, idProduct and, where the adapter has one, serial.
struct FakeUsbAdapter {
    QString vendor = QStringLiteral("0403");
    QString product = QStringLiteral("6001");
    QString serial = QStringLiteral("ZF000001"); // none written when empty
    QString socket = QStringLiteral("1-1.2");
    // ttyUSB0 sits below the interface; ttyACM0's device link is the interface itself.
    bool portBelowInterface = true;
};

inline bool WriteSysfsAttribute(const QString& folder, const char* name, const QString& value)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(value.toUtf8() + '\n') > 0;
}

// Adds (or replaces) the tty `ttyName` as a port of `adapter` below `root`.
inline bool AddFakeUsbTty(const QString& root, const QString& ttyName, const FakeUsbAdapter& adapter)
{
    const QString usbDevice =
        root + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/") + adapter.socket;
    const QString interface = usbDevice + QLatin1Char('/') + adapter.socket + QStringLiteral(":1.0");
    const QString port = adapter.portBelowInterface ? interface + QLatin1Char('/') + ttyName : interface;
    const QString classEntry = root + QStringLiteral("/class/tty/") + ttyName;
    if (!QDir().mkpath(port) || !QDir().mkpath(classEntry)) return false;
    QFile::remove(usbDevice + QStringLiteral("/serial"));
    const bool written =
        WriteSysfsAttribute(usbDevice, "idVendor", adapter.vendor) &&
        WriteSysfsAttribute(usbDevice, "idProduct", adapter.product) &&
        (adapter.serial.isEmpty() || WriteSysfsAttribute(usbDevice, "serial", adapter.serial)) &&
        WriteSysfsAttribute(interface, "bInterfaceNumber", QStringLiteral("00"));
    QFile::remove(classEntry + QStringLiteral("/device"));
    return written && QFile::link(port, classEntry + QStringLiteral("/device"));
}
