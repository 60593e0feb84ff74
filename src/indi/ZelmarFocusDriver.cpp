#include "ZelmarFocusDriver.h"

#include "NearnessLight.h"
#include "ReadingNumbers.h"
#include "ReadoutLine.h"
#include "core/DeviceReturnWatch.h"
#include "core/FocuserProtocol.h"
#include "core/Nearness.h"
#include "core/PositionFormat.h"
#include "core/ReplyParser.h"
#include "core/StalePositionDeadline.h"

#include <libindi/indidriver.h>
#include <libindi/indilogger.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kDeviceName = "ZelmarFocus";
// Cameras leave FOCUSPOS out of an image's header when the position is -1.
constexpr double kNoSteps = -1.0;
constexpr const char* kMoveRefused = "ZelmarFocus only reads the position: turn the focuser by hand";

// A received text for the log: control characters and bytes outside ASCII
// shown as escapes, cut short.
std::string printable(const QString& received)
{
    std::string text;
    for (const QChar c : received.left(64)) {
        const auto code = c.unicode();
        if (code == '\r') {
            text += "\\r";
        } else if (code == '\n') {
            text += "\\n";
        } else if (code < 0x20 || code > 0x7e) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", code & 0xff);
            text += escape;
        } else {
            text += static_cast<char>(code);
        }
    }
    if (received.size() > 64) text += "...";
    return text;
}

} // namespace

ZelmarFocusDriver::ZelmarFocusDriver()
{
    setVersion(ZELMAR_VERSION_MAJOR, ZELMAR_VERSION_MINOR);
}

const char* ZelmarFocusDriver::getDefaultName()
{
    return kDeviceName;
}

bool ZelmarFocusDriver::initProperties()
{
    INDI::DefaultDevice::initProperties();
    // A focuser to the clients, so that cameras can name it as theirs; it only reads.
    setDriverInterface(FOCUSER_INTERFACE);
    addDebugControl();
    addConfigurationControl();
    addPollPeriodControl();
    setDefaultPollingPeriod(1000);
    // The reply window must close before the next query goes out.
    setPollingPeriodRange(200, 600000);

    m_line = new ReadoutLine(this);
    m_line->registerHandshake([this] { return Handshake(); });
    m_line->registerPortSaver([this](const char* property) { savePortQuietly(property); });
    registerConnection(m_line);

    const char* dev = getDeviceName();
    // Labels stay short: KStars' panel cuts longer ones in the middle.
    IUFillNumber(&m_readingN[0], "POSITION", "Units", "%.5f", -kReadingRange, kReadingRange, 0, 0);
    IUFillNumberVector(&m_readingNP, m_readingN, 1, dev, "READOUT_POSITION", "Reading", MAIN_CONTROL_TAB,
                       IP_RO, 0, IPS_IDLE);
    IUFillNumber(&m_stepsN[0], "FOCUS_ABSOLUTE_POSITION", "Steps", "%.0f", 0,
                 static_cast<double>(kLargestSteps), 0, kNoSteps);
    // Writable only so that a client's move request reaches the driver and is
    // answered: libindi drops a write to a read-only property without a word,
    // and Ekos, which moves any focuser with these steps, would wait forever.
    IUFillNumberVector(&m_stepsNP, m_stepsN, 1, dev, "ABS_FOCUS_POSITION", "Steps", MAIN_CONTROL_TAB, IP_RW,
                       0, IPS_IDLE);
    IUFillNumber(&m_maxStepsN[0], "FOCUS_MAX_VALUE", "Steps", "%.0f", 0, static_cast<double>(kLargestSteps),
                 0, static_cast<double>(kLargestSteps));
    IUFillNumberVector(&m_maxStepsNP, m_maxStepsN, 1, dev, "FOCUS_MAX", "Max steps", MAIN_CONTROL_TAB, IP_RO,
                       0, IPS_OK);
    IUFillNumber(&m_relativeN[0], "RELATIVE_POSITION", "Units", "%.5f", -kReadingRange, kReadingRange, 0, 0);
    IUFillNumberVector(&m_relativeNP, m_relativeN, 1, dev, "READOUT_RELATIVE", "From zero", MAIN_CONTROL_TAB,
                       IP_RO, 0, IPS_IDLE);
    initValueProperties(dev);
    return true;
}

void ZelmarFocusDriver::ISGetProperties(const char* dev)
{
    INDI::DefaultDevice::ISGetProperties(dev);
    // The stored values are in place before anything can store them again.
    if (!m_valuesLoaded) loadValues();
}

bool ZelmarFocusDriver::updateProperties()
{
    // libindi counts a connection in Alert as not connected; the driver's own
    // flag keeps polling and reconnecting through a lost port.
    m_online = isConnected();
    if (m_online) {
        defineProperty(&m_readingNP);
        defineProperty(&m_stepsNP);
        defineProperty(&m_maxStepsNP);
        defineProperty(&m_relativeNP);
        defineValueProperties();
        m_defined = true;
        if (!m_valuesNote.empty()) {
            LOGF_WARN("%s", m_valuesNote.c_str());
            m_valuesNote.clear();
        }
        if (m_position) publishReading();
        if (m_pollTimer < 0) m_pollTimer = SetTimer(getCurrentPollingPeriod());
    } else {
        stopTimers();
        if (m_defined) {
            // A camera keeps the last position it saw: the last one it sees says "none".
            m_stepsN[0].value = kNoSteps;
            m_stepsNP.s = IPS_ALERT;
            IDSetNumber(&m_stepsNP, nullptr);
            for (const auto* name : {m_readingNP.name, m_stepsNP.name, m_maxStepsNP.name, m_relativeNP.name})
                deleteProperty(name);
            deleteValueProperties();
            m_defined = false;
        }
    }
    return true;
}

bool ZelmarFocusDriver::Handshake()
{
    // The unit is there when it answers a query within the reply window.
    m_line->discardInput();
    m_line->setDtr(false);
    if (m_line->write(PositionQuery().toLatin1()) != ReadoutLine::WriteResult::Written) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kReplyWindowMs));
    m_line->setDtr(true);
    const auto received = m_line->input();
    if (!received) return false;
    const ParsedReply reply = ParseReply(*received);
    if (reply.kind != ParsedReply::Kind::Position) {
        LOGF_WARN("No position from %s within %d ms (received \"%s\").", m_line->port(), kReplyWindowMs,
                  printable(*received).c_str());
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
    switch (m_line->write(PositionQuery().toLatin1())) {
    case ReadoutLine::WriteResult::Gone: portVanished(); return;
    case ReadoutLine::WriteResult::Full: missPosition(); return; // this poll is skipped
    case ReadoutLine::WriteResult::Written: break;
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
    const ParsedReply reply = ParseReply(*received);
    if (reply.kind == ParsedReply::Kind::Position) {
        takePosition(reply.position);
        return;
    }
    // Garbage is told once per run of it, and only to those who asked for debug messages.
    if (reply.kind == ParsedReply::Kind::Unreadable && !m_unreadableLogged) {
        m_unreadableLogged = true;
        LOGF_DEBUG("Unreadable reply \"%s\": no position in it.", printable(*received).c_str());
    }
    missPosition();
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

void ZelmarFocusDriver::markReadingNotLive()
{
    for (auto* property : {&m_readingNP, &m_relativeNP}) {
        property->s = IPS_ALERT;
        IDSetNumber(property, nullptr);
    }
    publishSteps(IPS_ALERT);
    // A green light would say the focuser sits on a setpoint; nobody knows now.
    for (ILight& light : m_nearnessL)
        light.s = IPS_ALERT;
    m_nearnessLP.s = IPS_ALERT;
    IDSetLight(&m_nearnessLP, nullptr);
}

bool ZelmarFocusDriver::refusedWhileNotLive(ISwitchVectorProperty* action)
{
    if (!m_silent && !m_portLost) return false;
    IUResetSwitch(action);
    action->s = IPS_ALERT;
    IDSetSwitch(action, "The reading is not live: nothing was taken from it.");
    return true;
}

void ZelmarFocusDriver::publishReading()
{
    if (!m_position || !m_online) return;
    const IPState live = m_silent || m_portLost ? IPS_ALERT : IPS_OK;
    m_readingN[0].value = ShownReading(*m_position);
    m_readingNP.s = live;
    IDSetNumber(&m_readingNP, nullptr);
    publishSteps(live);
    if (const auto relative = OffsetValue(*m_position, m_values.zeroMark)) {
        m_relativeN[0].value = ShownReading(*relative);
        m_relativeNP.s = live;
    } else {
        m_relativeNP.s = IPS_ALERT;
    }
    IDSetNumber(&m_relativeNP, nullptr);
}

void ZelmarFocusDriver::publishSteps(IPState live)
{
    if (!m_online) return;
    // Only a live reading in range has steps: anything else is -1, so that
    // no image carries a position that is not the focuser's now.
    const ReadingSteps steps = m_position
                                   ? ReadingToSteps(*m_position, m_values.stepsOrigin, m_values.stepsPerUnit)
                                   : ReadingSteps{};
    const bool inRange = steps.kind == ReadingSteps::Kind::Steps;
    if (live == IPS_OK && m_position) {
        if (!inRange && !m_outOfRange) {
            m_outOfRange = true;
            LOGF_WARN(
                "The reading %.5f lies outside the steps' range 0 ... %lld at the origin %g and %g steps "
                "per unit: change STEPS_ORIGIN (Options tab) so that the focuser's whole travel lies "
                "above it.",
                ShownReading(*m_position), static_cast<long long>(kLargestSteps), m_values.stepsOrigin,
                m_values.stepsPerUnit);
        } else if (inRange) {
            m_outOfRange = false;
        }
    }
    const bool hasSteps = live == IPS_OK && inRange;
    m_stepsN[0].value = hasSteps ? static_cast<double>(steps.steps) : kNoSteps;
    m_stepsNP.s = hasSteps ? IPS_OK : IPS_ALERT;
    IDSetNumber(&m_stepsNP, nullptr);
}

void ZelmarFocusDriver::savePortQuietly(const char* property)
{
    // libindi edits a property already in its file without a word, but a
    // first save writes the whole file and tells every client twice.
    char port[MAXINDINAME];
    if (IUGetConfigText(getDeviceName(), property, "PORT", port, sizeof port) == 0) {
        saveConfig(true, property);
        return;
    }
    char error[MAXRBUF];
    FILE* file = IUGetConfigFP(nullptr, getDeviceName(), "w", error);
    if (file == nullptr) {
        LOGF_WARN("Cannot store the port: %s", error);
        return;
    }
    IUSaveConfigTag(file, 0, getDeviceName(), 1);
    saveConfigItems(file);
    IUSaveConfigTag(file, 1, getDeviceName(), 1);
    std::fclose(file);
}

bool ZelmarFocusDriver::refusedMove(const char* name)
{
    // The only move the driver offers a client is a new position in steps (no
    // relative move, motion, abort or sync is defined). It is answered at
    // once, so that Ekos stops with an error rather than waiting for a move
    // that never comes; the steps stay what the unit says.
    if (std::strcmp(name, m_stepsNP.name) != 0) return false;
    m_stepsNP.s = IPS_ALERT;
    if (m_defined)
        IDSetNumber(&m_stepsNP, "%s", kMoveRefused);
    else
        IDMessage(getDeviceName(), "%s", kMoveRefused);
    return true;
}

void ZelmarFocusDriver::portVanished()
{
    if (m_portLost) return;
    m_portLost = true;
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
    if (!DeviceHasReturned(QString::fromLocal8Bit(m_line->port())) || !m_line->reopen()) {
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

bool ZelmarFocusDriver::Disconnect()
{
    m_online = false;
    stopTimers();
    m_portLost = false;
    m_silent = false;
    return INDI::DefaultDevice::Disconnect();
}

void ZelmarFocusDriver::stopTimers()
{
    if (m_pollTimer >= 0) RemoveTimer(m_pollTimer);
    if (m_replyTimer >= 0) IERmTimer(m_replyTimer);
    if (m_reconnectTimer >= 0) IERmTimer(m_reconnectTimer);
    m_pollTimer = m_replyTimer = m_reconnectTimer = -1;
}

bool ZelmarFocusDriver::ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n)
{
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
        if (refusedMove(name)) return true;
        if (std::strcmp(name, m_maxStepsNP.name) == 0) {
            m_maxStepsNP.s = IPS_ALERT;
            if (m_defined) IDSetNumber(&m_maxStepsNP, "The largest step count is fixed.");
            return true;
        }
        // A range check lets NaN through: a poll period of NaN would stop polling.
        for (int k = 0; k < n; ++k) {
            if (std::isfinite(values[k])) continue;
            if (auto property = getNumber(name); property.isValid()) {
                property.setState(IPS_ALERT);
                property.apply("%s takes a number.", property.getLabel());
            }
            return false;
        }
        if (newValueNumber(name, values, names, n)) return true;
    }
    return INDI::DefaultDevice::ISNewNumber(dev, name, values, names, n);
}

bool ZelmarFocusDriver::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n)
{
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
        if (std::strcmp(name, "CONNECTION") == 0 && m_portLost) {
            // libindi takes a connection in Alert for one already closed and
            // would only flip the switch: the reconnecting must end here.
            for (int k = 0; k < n; ++k) {
                if (std::strcmp(names[k], "DISCONNECT") == 0 && states[k] == ISS_ON) {
                    Disconnect();
                    setConnected(false, IPS_IDLE);
                    updateProperties();
                    return true;
                }
            }
        }
        if (refusedMove(name)) return true;
        if (newValueSwitch(name, states, names, n)) return true;
    }
    return INDI::DefaultDevice::ISNewSwitch(dev, name, states, names, n);
}

bool ZelmarFocusDriver::ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n)
{
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 && newNote(name, texts, names, n))
        return true;
    return INDI::DefaultDevice::ISNewText(dev, name, texts, names, n);
}
