/*
 * Plays a serial device on the master side of a pseudo-terminal, driven by the Qt event loop.
 * Incoming bytes pile up in m_received, where onReadable() finds each whole query, announces it
 * and has answer() write the reply at once or after a delay. Delayed work can come due after
 * vanish(), so the writing methods check m_master first.
 */
#include "FocuserSimulator.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The unit shows three decimals, as the real one does in its usual range.
constexpr int kDecimals = 3;
} // namespace

FocuserSimulator::FocuserSimulator(QObject* parent)
    : QObject(parent)
{
    // Non-blocking, so a full line makes write() fail instead of freezing the event loop.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) return;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_devicePath = QString::fromLocal8Bit(::ptsname(m_master));
    // Holding the unit's own handle on the far end keeps the line up while the
    // program closes and reopens its port.
    m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode turns off echo and CR/LF translation, so a query arrives byte for byte.
    termios tio{};
    if (m_slave >= 0 && ::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FocuserSimulator::onReadable);
    m_floodTimer = new QTimer(this);
    m_floodTimer->setInterval(5);
    connect(m_floodTimer, &QTimer::timeout, this, &FocuserSimulator::floodOnce);
}

FocuserSimulator::~FocuserSimulator()
{
    vanish();
}

void FocuserSimulator::vanish()
{
    // The notifier is disabled before its descriptor is closed.
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_floodTimer) m_floodTimer->stop();
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    // With both at -1, the destructor's later call closes nothing twice.
    m_slave = m_master = -1;
}

void FocuserSimulator::onReadable()
{
    char buffer[256];
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    if (count <= 0) return;
    m_received.append(buffer, count);
    // Each "?" + CR is one query.
    for (;;) {
        // m_scanned moves only past whole queries, so a "?" that ends one read still matches when
        // its CR comes with the next.
        const qsizetype at = m_received.indexOf("?\r", m_scanned);
        if (at < 0) break;
        m_scanned = at + 2;
        // Emitted before answering, so a directly connected slot can still change this query's
        // reply.
        emit queryReceived();
        if (m_silent) continue;
        if (m_replyDelayMs > 0)
            QTimer::singleShot(m_replyDelayMs, this, &FocuserSimulator::answer);
        else
            answer();
    }
}

QByteArray FocuserSimulator::answerText() const
{
    if (!m_garbage.isEmpty()) return m_garbage;
    return QByteArray::number(m_position, 'f', kDecimals) + '\r';
}

void FocuserSimulator::answer()
{
    if (m_master < 0) return;
    QByteArray reply = answerText();
    if (m_echo) reply.prepend("?\r");
    ++m_queriesAnswered;
    // Moves after the text is made: from 12.345 with a step of 0.5, the replies are 12.345, then
    // 12.845.
    m_position += m_step;
    if (m_pieceGapMs <= 0) {
        writeAll(reply);
        return;
    }
    // Seven bytes, "12.345" and CR, split into "12." and "345" with the CR.
    const qsizetype half = reply.size() / 2;
    writeAll(reply.left(half));
    QTimer::singleShot(m_pieceGapMs, this, [this, rest = reply.mid(half)] { writeAll(rest); });
}

void FocuserSimulator::send(const QByteArray& bytes)
{
    writeAll(bytes);
}

void FocuserSimulator::writeAll(const QByteArray& bytes)
{
    if (m_master < 0) return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_master, bytes.constData() + done, bytes.size() - done);
        if (written <= 0) return; // the line is full or gone: the rest is lost, as on a wire
        done += written;
    }
}

void FocuserSimulator::setFlooding(bool flooding)
{
    if (flooding)
        m_floodTimer->start();
    else
        m_floodTimer->stop();
}

void FocuserSimulator::floodOnce()
{
    writeAll(QByteArray(4096, '7'));
}
