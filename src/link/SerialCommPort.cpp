#include "SerialCommPort.h"

#include "core/DeviceFlock.h"
#include "core/DeviceReturnWatch.h"
#include "core/OpenFailure.h"
#include "core/PortMap.h"
#include "core/UucpLockFile.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <termios.h>

namespace {
QSerialPort::Parity qtParity(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::None: return QSerialPort::NoParity;
    case LineSettings::Parity::Even: return QSerialPort::EvenParity;
    case LineSettings::Parity::Odd: return QSerialPort::OddParity;
    case LineSettings::Parity::Mark: return QSerialPort::MarkParity;
    case LineSettings::Parity::Space: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(LineSettings::StopBits stopBits)
{
    switch (stopBits) {
    case LineSettings::StopBits::One: return QSerialPort::OneStop;
    case LineSettings::StopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case LineSettings::StopBits::Two: return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}
} // namespace

SerialCommPort::SerialCommPort(QString configFolder, QObject* parent)
    : QObject(parent)
    , m_configFolder(std::move(configFolder))
    , m_lockFolders(SystemLockFolders())
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialCommPort::onError);
}

void SerialCommPort::setCommPort(int16_t portNumber)
{
    if (m_port.isOpen()) throw CommPortError("the port number cannot change while the port is open");
    if (portNumber < 1 || portNumber > kHighestPortNumber) throw CommPortError("no such port number");
    m_portNumber = portNumber;
}

void SerialCommPort::setSettings(const QString& settings)
{
    const auto parsed = ParseLineSettings(settings);
    if (!parsed) throw CommPortError("invalid line settings");
    m_lineSettings = *parsed;
}

void SerialCommPort::setPortOpen(bool open)
{
    if (!open) {
        if (m_port.isOpen()) m_port.close();
        return;
    }
    if (m_port.isOpen()) throw CommPortError("the port is already open");

    // The device and every name the user's link led through to it: another
    // program may have locked it under its stable name.
    const QStringList names = DevicePathsForPort(m_portNumber, m_configFolder);
    const QString device = names.last();
    // Qt's port lock would take such a lock for stale and delete it, and only
    // looks under the name it is given; both programs would then read the same line.
    const bool lockedByName = std::any_of(names.cbegin(), names.cend(), [this](const QString& name) {
        return !LockOfAnotherLiveProcess(name, m_lockFolders).isEmpty();
    });
    // Seen before the open, which would set our line settings under the holder.
    if (lockedByName || DeviceFlockHolder(device))
        throw CommPortError("another program holds the port", DiagnoseOpenFailure(names, m_lockFolders, {}));
    m_port.setPortName(device);
    m_port.setBaudRate(m_lineSettings.baudRate);
    m_port.setParity(qtParity(m_lineSettings.parity));
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(m_lineSettings.dataBits));
    m_port.setStopBits(qtStopBits(m_lineSettings.stopBits));
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setReadBufferSize(kReceiveBufferSize);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString detail = m_port.errorString();
        throw CommPortError(detail.toStdString(), DiagnoseOpenFailure(names, m_lockFolders, detail));
    }
    // Held while connected, so that a second copy of this program, the INDI
    // driver (which takes it itself: libindi does not) and other programs that
    // ask for it keep off the line; it goes with the port's handle when the
    // port closes. Root passes Qt's exclusive claim, not this lock.
    if (!TakeDeviceFlock(static_cast<int>(m_port.handle()))) {
        m_port.close();
        throw CommPortError("another program holds the port", DiagnoseOpenFailure(names, m_lockFolders, {}));
    }
    m_openedDevice = IdentifyDevice(names, m_identitySources);
    m_decoder = ParityMarkDecoder();
    probeDevice();
}

bool SerialCommPort::portOpen() const
{
    return m_port.isOpen();
}

bool SerialCommPort::deviceIsBack() const
{
    const QStringList names = DevicePathsForPort(m_portNumber, m_configFolder);
    return DeviceHasReturned(names.last()) &&
           SameDevice(m_openedDevice, IdentifyDevice(names, m_identitySources));
}

QString SerialCommPort::awaitedDevice() const
{
    return DescribeDevice(m_openedDevice);
}

void SerialCommPort::probeDevice()
{
    const int fd = static_cast<int>(m_port.handle());
    int lines = 0;
    // A pseudo-terminal answers "Inappropriate ioctl for device": it has no modem lines.
    m_hasModemLines = ::ioctl(fd, TIOCMGET, &lines) == 0;

    // Have the driver mark characters received with a parity error, so that
    // input() can hand them on as "?".
    m_marksParityErrors = MarkParityErrors(fd);
}

void SerialCommPort::setModemLine(bool enable, bool (QSerialPort::*setter)(bool))
{
    if (!m_port.isOpen() || !m_hasModemLines) return;
    if (!(m_port.*setter)(enable)) throw CommPortError(m_port.errorString().toStdString());
}

void SerialCommPort::setDTREnable(bool enable)
{
    setModemLine(enable, &QSerialPort::setDataTerminalReady);
}

void SerialCommPort::setRTSEnable(bool enable)
{
    setModemLine(enable, &QSerialPort::setRequestToSend);
}

void SerialCommPort::setOutput(const QString& text)
{
    if (!m_port.isOpen()) throw CommPortError("the port is not open");
    const QByteArray bytes = text.toLatin1();
    if (m_port.write(bytes) != bytes.size()) throw CommPortError(m_port.errorString().toStdString());
    // QSerialPort::write only queues; the bytes would leave on a later pass of
    // the event loop, after the caller's reply window has started counting.
    // flush() hands them to the driver now. It fails only when the system call
    // does; Qt reports that through errorOccurred as it would the queued write,
    // onError closes a lost port and the reply tick reports it, so a failed
    // flush needs nothing more here.
    m_port.flush();
}

QString SerialCommPort::input()
{
    if (!m_port.isOpen()) throw CommPortError("the port is not open");
    const QByteArray raw = m_port.readAll();
    return QString::fromLatin1(m_marksParityErrors ? m_decoder.decode(raw) : raw);
}

void SerialCommPort::onError(QSerialPort::SerialPortError error)
{
    // The device went away (adapter pulled, far end of a pty closed). Qt 6.4
    // would report it again and again while the port stays open; closing here
    // ends that.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_port.isOpen()) return;
    m_port.close();
    // Told from the event loop, not from inside QSerialPort's own signal: the
    // owner may open a modal box.
    QMetaObject::invokeMethod(
        this, [this] { tellDeviceLost(); }, Qt::QueuedConnection);
}
