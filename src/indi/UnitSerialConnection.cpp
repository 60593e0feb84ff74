#include "UnitSerialConnection.h"

#include "LineClaim.h"
#include "PortIdentity.h"
#include "core/DeviceFlock.h"
#include "core/DeviceReturnWatch.h"
#include "core/FocuserProtocol.h"
#include "core/LineSettings.h"
#include "core/OpenFailure.h"

#include <libindi/defaultdevice.h>
#include <libindi/indicom.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// tty_connect takes the parity as 0 none, 1 even, 2 odd.
int ttyParity(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::Even: return 1;
    case LineSettings::Parity::Odd: return 2;
    default: return 0;
    }
}

const LineSettings& unitLine()
{
    static const LineSettings line = *ParseLineSettings(FocuserLineSettings());
    return line;
}

// The line held by another program's flock (the window takes one while
// connected), told as the window tells it, with the holder's name.
std::string heldLineText(const char* port)
{
    const QString device = QString::fromLocal8Bit(port);
    return OpenFailureText(OpenFailureKind::InUse, device, DeviceFlockHolderOf(device)).toStdString();
}

} // namespace

UnitSerialConnection::UnitSerialConnection(INDI::DefaultDevice* device)
    : Connection::Serial(device)
{
    setWordSize(static_cast<uint8_t>(unitLine().dataBits));
    setParity(static_cast<uint8_t>(ttyParity(unitLine().parity)));
    setStopBits(unitLine().stopBits == LineSettings::StopBits::Two ? 2 : 1);
    // The line's speed is the unit's: a baud rate in INDI's configuration means nothing here.
    setDefaultBaudRate(B_9600);
    m_ConfigBaudRate = -1;
}

void UnitSerialConnection::Activated()
{
    // libindi's own activation defines the baud-rate choice (9600 baud and up,
    // for a unit that speaks 4800 alone), and deleting it again while a client
    // watches crashes KStars. Loading the configuration activates the
    // connection again: what is defined stays as it is.
    if (m_activated) return;
    m_activated = true;
    Refresh(true);
    m_Device->defineProperty(&PortTP);
    m_Device->defineProperty(&AutoSearchSP);
    m_Device->defineProperty(&RefreshSP);
}

bool UnitSerialConnection::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                                       int n)
{
    if (std::strcmp(dev, m_Device->getDeviceName()) != 0) return false;
    // An old configuration's baud rate: taken and forgotten, never shown.
    if (std::strcmp(name, BaudRateSP.name) == 0) return true;
    // A new port list replaces the old property, which no client may see
    // deleted while connected.
    if (std::strcmp(name, RefreshSP.name) == 0 && m_Device->isConnected()) {
        RefreshSP.s = IPS_ALERT;
        IDSetSwitch(&RefreshSP, nullptr);
        LOG_WARN("The ports are scanned while disconnected.");
        return true;
    }
    return Connection::Serial::ISNewSwitch(dev, name, states, names, n);
}

bool UnitSerialConnection::saveConfigItems(FILE* fp)
{
    IUSaveConfigText(fp, &PortTP);
    IUSaveConfigSwitch(fp, &AutoSearchSP);
    return true;
}

bool UnitSerialConnection::processHandshake()
{
    // libindi closes a line whose handshake failed without undoing its
    // exclusive claim: released here, so that the next Connect can open it.
    if (!Handshake()) {
        releaseLine();
        return false;
    }
    LOGF_INFO("%s is online.", getDeviceName());
    // Only the port is kept in INDI's configuration, and quietly.
    if (std::string(PortT[0].text) != m_ConfigPort && m_savePort) {
        m_savePort(PortTP.name);
        m_ConfigPort = PortT[0].text;
    }
    return true;
}

bool UnitSerialConnection::Connect(const char* port, uint32_t /*baud*/)
{
    // Seen before the open, which would set the unit's line settings under
    // the holder; root passes the holder's exclusive claim.
    if (DeviceFlockHolder(QString::fromLocal8Bit(port))) {
        if (!m_reopening) LOGF_ERROR("Cannot open %s", heldLineText(port).c_str());
        return false;
    }
    int fd = -1;
    const int result = tty_connect(port, unitLine().baudRate, getWordSize(), getParity(), getStopBits(), &fd);
    if (result != TTY_OK) {
        char reason[MAXRBUF];
        tty_error_msg(result, reason, MAXRBUF);
        if (!m_reopening) LOGF_ERROR("Cannot open %s: %s", port, reason);
        return false;
    }
    HoldLineClaim(fd);
    // libindi's tty_connect takes no flock, only the exclusive claim, which
    // root passes: held while connected, so that the window and the driver
    // keep off each other's line whoever runs them.
    if (!TakeDeviceFlock(fd)) {
        releaseLine(fd);
        if (!m_reopening) LOGF_ERROR("Cannot open %s", heldLineText(port).c_str());
        return false;
    }
    // Nothing waits on the port: the reply tick takes whatever has arrived.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // As in the window: the terminal driver marks a character received with a
    // parity error, and the reading turns it into "?", so that a reply with a
    // damaged first character is skipped.
    m_marksParityErrors = MarkParityErrors(fd);
    m_decoder = ParityMarkDecoder();
    PortFD = fd;
    m_openedDevice = IdentifyPortDevice(QString::fromLocal8Bit(port));
    setModemLines(true);
    return true;
}

bool UnitSerialConnection::lostDeviceIsBack()
{
    const QString path = QString::fromLocal8Bit(port());
    return DeviceHasReturned(path) && SameDevice(m_openedDevice, IdentifyPortDevice(path));
}

QString UnitSerialConnection::awaitedDevice() const
{
    return DescribeDevice(m_openedDevice);
}

bool UnitSerialConnection::Disconnect()
{
    releaseLine();
    return true;
}

void UnitSerialConnection::dropVanishedPort()
{
    releaseLine();
}

void UnitSerialConnection::releaseLine()
{
    releaseLine(PortFD);
    PortFD = -1;
}

void UnitSerialConnection::releaseLine(int fd)
{
    if (fd < 0) return;
    ReleaseLineClaim(fd);
    tty_disconnect(fd);
}

bool UnitSerialConnection::reopen()
{
    // The port was told lost once and is told back once: an attempt in
    // between says nothing.
    m_reopening = true;
    const bool open = Connect(port(), unitLine().baudRate);
    m_reopening = false;
    return open;
}

void UnitSerialConnection::setModemLine(int line, bool raised)
{
    // A pseudo-terminal has no modem lines: the call fails there and nothing is lost.
    if (PortFD >= 0) ::ioctl(PortFD, raised ? TIOCMBIS : TIOCMBIC, &line);
}

void UnitSerialConnection::setModemLines(bool raised)
{
    // DTR first, then RTS, as the window does.
    setModemLine(TIOCM_DTR, raised);
    setModemLine(TIOCM_RTS, raised);
}

void UnitSerialConnection::setDtr(bool raised)
{
    setModemLine(TIOCM_DTR, raised);
}

UnitSerialConnection::WriteResult UnitSerialConnection::write(const QByteArray& bytes)
{
    if (PortFD < 0) return WriteResult::Gone;
    const ssize_t written = ::write(PortFD, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (written == bytes.size()) return WriteResult::Written;
    if (written >= 0 || errno == EAGAIN || errno == EINTR) return WriteResult::Full;
    return WriteResult::Gone;
}

void UnitSerialConnection::discardInput()
{
    if (PortFD >= 0) ::tcflush(PortFD, TCIFLUSH);
    m_decoder = ParityMarkDecoder();
}

std::optional<QString> UnitSerialConnection::input()
{
    if (PortFD < 0) return std::nullopt;
    // The window's receive buffer holds 1024 bytes; the rest waits in the
    // kernel for the next reading, so a flooding unit cannot grow memory.
    constexpr qsizetype kReceiveBuffer = 1024;
    QByteArray raw;
    char buffer[kReceiveBuffer];
    while (raw.size() < kReceiveBuffer) {
        const ssize_t count = ::read(PortFD, buffer, static_cast<size_t>(kReceiveBuffer - raw.size()));
        if (count > 0) {
            raw.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) break;
        return std::nullopt; // end of file or an error: the device is gone
    }
    return QString::fromLatin1(m_marksParityErrors ? m_decoder.decode(raw) : raw);
}
