// The read cycle: the query on each poll, the reply when its window closes,
// a unit that falls silent, a port that vanishes and comes back.
#include "ExchangeLog.h"
#include "UnitSerialConnection.h"
#include "ZelmarFocusDriver.h"
#include "core/DeviceReturnWatch.h"
#include "core/FocuserProtocol.h"
#include "core/ReplyParser.h"
#include "core/StalePositionDeadline.h"

#include <libindi/eventloop.h>
#include <libindi/indilogger.h>

#include <thread>

namespace {

// A flooding unit fills the receive buffer with replies: the log shows the first few.
constexpr std::size_t kMostLoggedReplies = 8;

} // namespace

bool ZelmarFocusDriver::Handshake()
{
    // The unit is there when it answers a query within the reply window.
    m_line->discardInput();
    m_line->setDtr(false);
    const QByteArray query = PositionQuery().toLatin1();
    logQuery(query);
    if (m_line->write(query) != UnitSerialConnection::WriteResult::Written) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kReplyWindowMs));
    m_line->setDtr(true);
    const auto received = m_line->input();
    if (!received) return false;
    logReply(*received);
    const ParsedReply reply = ParseReply(*received);
    if (reply.kind != ParsedReply::Kind::Position) {
        LOGF_WARN("No position from %s within %d ms (received \"%s\").", m_line->port(), kReplyWindowMs,
                  EscapedForLog(*received).c_str());
        return false;
    }
    m_position = reply.position;
    m_lastPositionAt = std::chrono::steady_clock::now();
    m_silent = false;
    m_portLost = false;
    return true;
}

void ZelmarFocusDriver::TimerHit()
{
    m_pollTimer = -1;
    if (!m_online) return;
    if (!m_portLost) sendQuery();
    m_pollTimer = SetTimer(getCurrentPollingPeriod());
}

void ZelmarFocusDriver::sendQuery()
{
    // What arrived before the query answers no query of ours: the tail of a
    // reply that missed its window ("5\r" of "12.345\r") would otherwise be
    // taken for the next position, and go into image headers as one.
    m_line->discardInput();
    // DTR stays low from the query until its reply tick, as in the window.
    m_line->setDtr(false);
    const QByteArray query = PositionQuery().toLatin1();
    logQuery(query);
    switch (m_line->write(query)) {
    case UnitSerialConnection::WriteResult::Gone: portVanished(); return;
    case UnitSerialConnection::WriteResult::Full: missPosition(); return; // this poll is skipped
    case UnitSerialConnection::WriteResult::Written: break;
    }
    // Whatever has arrived when the reply window closes is the reply.
    if (m_replyTimer >= 0) IERmTimer(m_replyTimer);
    m_replyTimer = IEAddTimer(kReplyWindowMs, &ZelmarFocusDriver::onReplyWindowEnd, this);
}

void ZelmarFocusDriver::onReplyWindowEnd(void* driver)
{
    static_cast<ZelmarFocusDriver*>(driver)->replyTick();
}

void ZelmarFocusDriver::replyTick()
{
    m_replyTimer = -1;
    if (!m_online || m_portLost) return;
    m_line->setDtr(true);
    const auto received = m_line->input();
    if (!received) {
        portVanished();
        return;
    }
    logReply(*received);
    const ParsedReply reply = ParseReply(*received);
    if (reply.kind == ParsedReply::Kind::Position) {
        takePosition(reply.position);
        return;
    }
    // Garbage is told once per run of it, and only to those who asked for debug messages.
    if (reply.kind == ParsedReply::Kind::Unreadable && !m_unreadableLogged) {
        m_unreadableLogged = true;
        LOGF_DEBUG("Unreadable reply \"%s\": no position in it.", EscapedForLog(*received).c_str());
    }
    missPosition();
}

void ZelmarFocusDriver::logQuery(const QByteArray& query)
{
    for (const auto& message : SplitForLog(QString::fromLatin1(query), kMostLoggedReplies).messages)
        LOGF_DEBUG("CMD <%s>", message.text.c_str());
}

void ZelmarFocusDriver::logReply(const QString& received)
{
    // What a user sends in when a unit misbehaves: each reply as it came,
    // a silent window and half a reply told as such.
    const ExchangeForLog log = SplitForLog(received, kMostLoggedReplies);
    if (log.messages.empty()) LOGF_DEBUG("RES none within %d ms", kReplyWindowMs);
    for (const auto& message : log.messages) {
        if (message.finished)
            LOGF_DEBUG("RES <%s>", message.text.c_str());
        else
            LOGF_DEBUG("RES <%s> without its CR within %d ms", message.text.c_str(), kReplyWindowMs);
    }
    if (log.notShown > 0) LOGF_DEBUG("RES and %zu more", log.notShown);
}

void ZelmarFocusDriver::takePosition(float position)
{
    m_position = position;
    m_lastPositionAt = std::chrono::steady_clock::now();
    m_unreadableLogged = false;
    if (m_silent) {
        m_silent = false;
        LOG_INFO("The readout unit answers again.");
    }
    reopenValueSwitches();
    publishReading();
    publishSetpoints();
}

void ZelmarFocusDriver::missPosition()
{
    if (m_silent) return;
    const auto since = std::chrono::steady_clock::now() - m_lastPositionAt;
    if (since < std::chrono::milliseconds(StaleAfterMs(static_cast<int>(getCurrentPollingPeriod())))) return;
    // One message when the unit falls silent, none for each poll after that.
    m_silent = true;
    LOG_WARN("The readout unit does not answer: the reading is no longer live.");
    markReadingNotLive();
}

void ZelmarFocusDriver::portVanished()
{
    if (m_portLost) return;
    m_portLost = true;
    m_strangerTold = false;
    m_silent = true; // the reading is no longer live; the next position says so again
    if (m_replyTimer >= 0) IERmTimer(m_replyTimer);
    m_replyTimer = -1;
    m_line->dropVanishedPort();
    setConnected(true, IPS_ALERT);
    LOGF_WARN("The port %s is gone; it is opened again as soon as it is back.", m_line->port());
    markReadingNotLive();
    m_reconnectTimer = IEAddTimer(kDeviceReturnWatchMs, &ZelmarFocusDriver::onReconnectTick, this);
}

void ZelmarFocusDriver::onReconnectTick(void* driver)
{
    static_cast<ZelmarFocusDriver*>(driver)->tryReconnect();
}

void ZelmarFocusDriver::tryReconnect()
{
    m_reconnectTimer = -1;
    if (!m_online || !m_portLost) return;
    if (!m_line->lostDeviceIsBack()) {
        // Told once per loss: another adapter plugged in, or another program's
        // pseudo-terminal that got the lost one's number.
        if (!m_strangerTold && DeviceHasReturned(QString::fromLocal8Bit(m_line->port()))) {
            m_strangerTold = true;
            LOGF_WARN("Another device is at %s now: waiting for %s.", m_line->port(),
                      m_line->awaitedDevice().toLocal8Bit().constData());
        }
        m_reconnectTimer = IEAddTimer(kDeviceReturnWatchMs, &ZelmarFocusDriver::onReconnectTick, this);
        return;
    }
    if (!m_line->reopen()) {
        m_reconnectTimer = IEAddTimer(kDeviceReturnWatchMs, &ZelmarFocusDriver::onReconnectTick, this);
        return;
    }
    m_portLost = false;
    // The port being back is the news: the first position after it is no
    // second one. The unit gets its usual grace before it counts as silent.
    m_silent = false;
    m_lastPositionAt = std::chrono::steady_clock::now();
    setConnected(true, IPS_OK);
    LOGF_INFO("The port %s is back.", m_line->port());
}

void ZelmarFocusDriver::stopTimers()
{
    if (m_pollTimer >= 0) RemoveTimer(m_pollTimer);
    if (m_replyTimer >= 0) IERmTimer(m_replyTimer);
    if (m_reconnectTimer >= 0) IERmTimer(m_reconnectTimer);
    m_pollTimer = m_replyTimer = m_reconnectTimer = -1;
}
