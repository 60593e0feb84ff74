#include "IndiFocuserLink.h"

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>
#include <libindi/indipropertylight.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include <QMetaObject>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {
// How often a lost indiserver is tried again, and how long one connect may take.
constexpr int kRetryMs = 1000;
constexpr unsigned kConnectTimeoutS = 2;
// The driver publishes its steps at every poll: three periods without one
// mean it or indiserver hangs. Never less than a second, so that a fast poll
// with an ordinary hiccup of the machine does not look like a hang.
constexpr double kStalePolls = 3;
constexpr std::chrono::milliseconds kShortestStale{1000};
// libindi's default poll period, for a driver that does not tell its own.
constexpr double kDefaultPollMs = 1000;

MoveTracker::State TrackedState(IPState state)
{
    switch (state) {
    case IPS_OK: return MoveTracker::State::Ok;
    case IPS_BUSY: return MoveTracker::State::Busy;
    case IPS_ALERT: return MoveTracker::State::Alert;
    case IPS_IDLE: break;
    }
    return MoveTracker::State::Idle;
}

// FOCUS_TARGET's steps: digits only, as the driver writes them.
std::optional<double> WholeSteps(const char* text)
{
    std::int64_t steps = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, steps);
    if (stop == text || error != std::errc() || stop != end) return std::nullopt;
    return static_cast<double>(steps);
}

ReadoutView::State ReadoutState(IPState state)
{
    switch (state) {
    case IPS_IDLE: return ReadoutView::State::Idle;
    case IPS_OK: return ReadoutView::State::Ok;
    case IPS_BUSY: return ReadoutView::State::Busy;
    case IPS_ALERT: return ReadoutView::State::Alert;
    }
    return ReadoutView::State::Unknown;
}

// FOCUS_TARGET as the readout page shows it.
ReadoutView::Target PageTarget(const INDI::PropertyText& texts)
{
    ReadoutView::Target target;
    const auto text = [&texts](const char* element) {
        const auto* found = texts.findWidgetByName(element);
        return found != nullptr && found->getText() != nullptr ? std::string(found->getText())
                                                               : std::string();
    };
    target.steps = text("TARGET_STEPS");
    target.target = text("TARGET");
    target.distance = text("DISTANCE");
    target.direction = text("DIRECTION");
    target.stage = text("STAGE");
    target.state = ReadoutState(texts.getState());
    return target;
}
} // namespace

// libindi's client, handing everything to the link.
class IndiClient : public INDI::BaseClient {
public:
    IndiClient(IndiFocuserLink& link, const std::string& host, int port, const std::string& device)
        : m_link(link)
    {
        setServer(host.c_str(), static_cast<unsigned>(port));
        setConnectionTimeout(kConnectTimeoutS, 0);
        watchDevice(device.c_str());
    }

protected:
    void serverConnected() override { m_link.linkUp(); }
    void serverDisconnected(int) override { m_link.linkDown(); }
    void removeDevice(INDI::BaseDevice device) override { m_link.deviceGone(device.getDeviceName()); }
    void newProperty(INDI::Property property) override { m_link.propertyUpdated(property); }
    void updateProperty(INDI::Property property) override { m_link.propertyUpdated(property); }
    void removeProperty(INDI::Property property) override { m_link.propertyRemoved(property); }

private:
    IndiFocuserLink& m_link;
};

IndiFocuserLink::IndiFocuserLink(std::string host, int port, std::string device, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_port(port)
    , m_device(std::move(device))
{
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &IndiFocuserLink::probe);
    connect(&m_probe, &QTcpSocket::connected, this, &IndiFocuserLink::probeConnected);
    connect(&m_probe, &QTcpSocket::errorOccurred, this, &IndiFocuserLink::probeFailed);
}

IndiFocuserLink::~IndiFocuserLink()
{
    m_retry.stop();
    if (m_client && m_client->isServerConnected()) m_client->disconnectServer();
    m_client.reset();
}

void IndiFocuserLink::start()
{
    probe();
    m_retry.start();
}

// The server is first knocked at without libindi, which would block this
// thread for the connect time-out and log each try.
void IndiFocuserLink::probe()
{
    if (m_client || m_probe.state() != QAbstractSocket::UnconnectedState) return;
    m_probe.connectToHost(QString::fromStdString(m_host), static_cast<quint16>(m_port));
}

void IndiFocuserLink::probeConnected()
{
    m_probe.abort();
    m_client = std::make_unique<IndiClient>(*this, m_host, m_port, m_device);
    if (!m_client->connectServer()) m_client.reset();
}

void IndiFocuserLink::probeFailed()
{
    m_probe.abort();
    // Told once per outage, not once a second.
    if (m_outageLogged) return;
    m_outageLogged = true;
    std::fprintf(stderr,
                 "zelmarfocus-alpaca: indiserver at %s:%d does not answer (%s); trying again every %d s.\n",
                 m_host.c_str(), m_port, qPrintable(m_probe.errorString()), kRetryMs / 1000);
}

void IndiFocuserLink::dropClient()
{
    // Posted from libindi's thread once its link broke: the old client is done.
    if (m_client && m_client->isServerConnected()) {
        std::lock_guard lock(m_mutex);
        if (m_view.serverLinked) return; // a new link came up meanwhile
    }
    m_client.reset();
}

std::chrono::steady_clock::duration IndiFocuserLink::staleAfter() const
{
    const auto period = std::chrono::duration<double, std::milli>(m_pollPeriodMs.value_or(kDefaultPollMs));
    return std::max<std::chrono::steady_clock::duration>(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * kStalePolls),
        kShortestStale);
}

FocuserView IndiFocuserLink::view() const
{
    std::lock_guard lock(m_mutex);
    FocuserView view = m_view;
    if (view.steps) view.stepsStale = std::chrono::steady_clock::now() - m_stepsArrived > staleAfter();
    view.guidedMoves = m_abortDefined && !m_guidedOff;
    view.moving = m_moves.moving(MoveTracker::Clock::now());
    return view;
}

ReadoutView IndiFocuserLink::readout() const
{
    std::lock_guard lock(m_mutex);
    ReadoutView readout = m_readout;
    readout.serverLinked = m_view.serverLinked;
    readout.driverConnected = m_view.driverConnected;
    const auto now = std::chrono::steady_clock::now();
    if (readout.reading) readout.readingStale = now - m_readingArrived > staleAfter();
    if (readout.reading && m_liveReadingArrived)
        readout.readingAgeSeconds = std::chrono::duration<double>(now - *m_liveReadingArrived).count();
    return readout;
}

// The driver is out of reach: the page keeps the last reading and its age,
// shown as not live, and nothing the driver would have to confirm.
void IndiFocuserLink::forgetReadoutStates()
{
    m_readout.readingState = ReadoutView::State::Unknown;
    m_readout.relativeState = ReadoutView::State::Unknown;
    m_readout.steps.reset();
    m_readout.stepsState = ReadoutView::State::Unknown;
    m_readoutSteps = false;
    for (auto& setpoint : m_readout.setpoints)
        setpoint.nearness = ReadoutView::State::Unknown;
    m_readout.target.reset();
}

void IndiFocuserLink::readoutChanged() const
{
    if (m_readoutListener) m_readoutListener();
}

bool IndiFocuserLink::connectDriver(std::chrono::milliseconds patience)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_view.serverLinked && m_view.driverConnected) return true;
    }
    startConnectingDriver();
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, patience,
                              [this] { return m_view.serverLinked && m_view.driverConnected; });
}

void IndiFocuserLink::startConnectingDriver()
{
    QMetaObject::invokeMethod(this, &IndiFocuserLink::askDriverToConnect, Qt::QueuedConnection);
}

void IndiFocuserLink::askDriverToConnect()
{
    if (!m_client) return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_view.serverLinked || m_view.driverConnected) return;
    }
    m_client->connectDevice(m_device.c_str());
}

void IndiFocuserLink::moveTo(std::int64_t steps)
{
    {
        std::lock_guard lock(m_mutex);
        m_moves.moveSent(MoveTracker::Clock::now());
    }
    QMetaObject::invokeMethod(
        this, [this, steps] { sendTarget(steps); }, Qt::QueuedConnection);
}

void IndiFocuserLink::halt()
{
    {
        std::lock_guard lock(m_mutex);
        m_moves.haltSent(MoveTracker::Clock::now());
    }
    QMetaObject::invokeMethod(this, &IndiFocuserLink::sendAbort, Qt::QueuedConnection);
}

void IndiFocuserLink::sendTarget(std::int64_t steps)
{
    if (m_client)
        m_client->sendNewNumber(m_device.c_str(), "ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION",
                                static_cast<double>(steps));
}

void IndiFocuserLink::sendAbort()
{
    if (m_client) m_client->sendNewSwitch(m_device.c_str(), "FOCUS_ABORT_MOTION", "ABORT");
}

void IndiFocuserLink::linkUp()
{
    std::fprintf(stderr, "zelmarfocus-alpaca: connected to indiserver at %s:%d.\n", m_host.c_str(), m_port);
    m_outageLogged = false;
    {
        std::lock_guard lock(m_mutex);
        m_view.serverLinked = true;
        m_changed.notify_all();
    }
    readoutChanged();
}

void IndiFocuserLink::linkDown()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_view.serverLinked)
            std::fprintf(stderr, "zelmarfocus-alpaca: lost indiserver at %s:%d; trying again every %d s.\n",
                         m_host.c_str(), m_port, kRetryMs / 1000);
        // Nothing of the old link holds: the reading least of all.
        m_view = FocuserView();
        m_pollPeriodMs.reset();
        m_abortDefined = false;
        m_guidedOff = false;
        m_moves.reset();
        forgetReadoutStates();
        m_changed.notify_all();
    }
    readoutChanged();
    QMetaObject::invokeMethod(this, &IndiFocuserLink::dropClient, Qt::QueuedConnection);
}

void IndiFocuserLink::deviceGone(const std::string& device)
{
    if (device != m_device) return;
    deviceGoneLocked();
    readoutChanged();
}

void IndiFocuserLink::deviceGoneLocked()
{
    std::lock_guard lock(m_mutex);
    m_view.driverConnected = false;
    m_view.steps.reset();
    m_view.stepsAlert = false;
    m_view.maxStep.reset();
    m_view.doneTarget.reset();
    m_view.guideTolerance.reset();
    m_abortDefined = false;
    m_guidedOff = false;
    m_moves.reset();
    forgetReadoutStates();
    m_changed.notify_all();
}

void IndiFocuserLink::propertyRemoved(INDI::Property property)
{
    if (m_device != property.getDeviceName()) return;
    removeLocked(property.getName());
    readoutChanged();
}

void IndiFocuserLink::removeLocked(const char* name)
{
    std::lock_guard lock(m_mutex);
    if (std::strcmp(name, "READOUT_STEPS") == 0) {
        m_readoutSteps = false;
        m_view.steps.reset();
        m_view.stepsAlert = false;
        m_readout.steps.reset();
    } else if (std::strcmp(name, "ABS_FOCUS_POSITION") == 0) {
        m_moves.stepsState(MoveTracker::State::Idle);
        if (!m_readoutSteps) {
            m_view.steps.reset();
            m_view.stepsAlert = false;
            m_readout.steps.reset();
        }
    } else if (std::strcmp(name, "READOUT_POSITION") == 0) {
        m_readout.reading.reset();
        m_readout.readingState = ReadoutView::State::Unknown;
    } else if (std::strcmp(name, "READOUT_RELATIVE") == 0) {
        m_readout.relative.reset();
        m_readout.relativeState = ReadoutView::State::Unknown;
    } else if (std::strcmp(name, "FOCUS_MAX") == 0) {
        m_view.maxStep.reset();
    } else if (std::strcmp(name, "POLLING_PERIOD") == 0) {
        m_pollPeriodMs.reset();
    } else if (std::strcmp(name, "FOCUS_ABORT_MOTION") == 0) {
        m_abortDefined = false;
    } else if (std::strcmp(name, "GUIDED_MOVES") == 0) {
        m_guidedOff = false;
    } else if (std::strcmp(name, "FOCUS_TARGET") == 0) {
        m_view.doneTarget.reset();
        m_moves.targetState(MoveTracker::State::Idle);
        m_readout.target.reset();
    } else if (std::strcmp(name, "GUIDE_TOLERANCE") == 0) {
        m_view.guideTolerance.reset();
    } else if (std::strcmp(name, "CONNECTION") == 0) {
        m_view.driverConnected = false;
    }
    m_changed.notify_all();
}

// Under the lock.
void IndiFocuserLink::takeSteps(double steps, IPState state)
{
    m_view.steps = steps;
    m_view.stepsAlert = state == IPS_ALERT;
    m_view.stepsTime = std::chrono::system_clock::now();
    m_stepsArrived = std::chrono::steady_clock::now();
}

void IndiFocuserLink::propertyUpdated(INDI::Property property)
{
    if (m_device != property.getDeviceName()) return;
    if (updateLocked(property)) readoutChanged();
}

// True when the property was one the bridge keeps.
bool IndiFocuserLink::updateLocked(const INDI::Property& property)
{
    const char* name = property.getName();
    std::lock_guard lock(m_mutex);
    if (updateReadout(property)) {
        // Only the page's.
    } else if (std::strcmp(name, "CONNECTION") == 0) {
        INDI::PropertySwitch connection(property);
        const auto* on = connection.findWidgetByName("CONNECT");
        m_view.driverConnected = on != nullptr && on->getState() == ISS_ON;
    } else if (std::strcmp(name, "READOUT_STEPS") == 0) {
        INDI::PropertyNumber steps(property);
        if (const auto* element = steps.findWidgetByName("STEPS")) {
            m_readoutSteps = true;
            takeSteps(element->getValue(), steps.getState());
            m_readout.steps = element->getValue();
            m_readout.stepsState = ReadoutState(steps.getState());
        }
    } else if (std::strcmp(name, "ABS_FOCUS_POSITION") == 0) {
        INDI::PropertyNumber steps(property);
        m_moves.stepsState(TrackedState(steps.getState()));
        if (const auto* element = steps.findWidgetByName("FOCUS_ABSOLUTE_POSITION");
            element && !m_readoutSteps) {
            takeSteps(element->getValue(), steps.getState());
            m_readout.steps = element->getValue();
            m_readout.stepsState = ReadoutState(steps.getState());
        }
    } else if (std::strcmp(name, "FOCUS_MAX") == 0) {
        INDI::PropertyNumber max(property);
        if (const auto* element = max.findWidgetByName("FOCUS_MAX_VALUE"))
            m_view.maxStep = element->getValue();
    } else if (std::strcmp(name, "POLLING_PERIOD") == 0) {
        INDI::PropertyNumber period(property);
        if (const auto* element = period.findWidgetByName("PERIOD_MS")) m_pollPeriodMs = element->getValue();
    } else if (std::strcmp(name, "FOCUS_ABORT_MOTION") == 0) {
        m_abortDefined = true;
    } else if (std::strcmp(name, "GUIDED_MOVES") == 0) {
        INDI::PropertySwitch guided(property);
        const auto* off = guided.findWidgetByName("INDI_DISABLED");
        m_guidedOff = off != nullptr && off->getState() == ISS_ON;
    } else if (std::strcmp(name, "FOCUS_TARGET") == 0) {
        INDI::PropertyText target(property);
        m_moves.targetState(TrackedState(target.getState()));
        m_view.doneTarget.reset();
        const auto* stage = target.findWidgetByName("STAGE");
        const auto* steps = target.findWidgetByName("TARGET_STEPS");
        if (stage && steps && std::strcmp(stage->getText(), "done") == 0)
            m_view.doneTarget = WholeSteps(steps->getText());
        m_readout.target = PageTarget(target);
    } else if (std::strcmp(name, "GUIDE_TOLERANCE") == 0) {
        INDI::PropertyNumber tolerance(property);
        if (const auto* element = tolerance.findWidgetByName("TOLERANCE"))
            m_view.guideTolerance = element->getValue();
    } else {
        return false;
    }
    m_changed.notify_all();
    return true;
}

// The properties only the readout page shows; true when it was one. Called
// under the lock.
bool IndiFocuserLink::updateReadout(const INDI::Property& property)
{
    const std::string name = property.getName();
    if (name == "READOUT_POSITION") {
        INDI::PropertyNumber reading(property);
        if (const auto* element = reading.findWidgetByName("POSITION")) {
            m_readout.reading = element->getValue();
            m_readout.readingState = ReadoutState(reading.getState());
            m_readingArrived = std::chrono::steady_clock::now();
            // A reading that is not live repeats the last live one: its age
            // runs from that.
            if (reading.getState() == IPS_OK) m_liveReadingArrived = m_readingArrived;
        }
        return true;
    }
    if (name == "READOUT_RELATIVE") {
        INDI::PropertyNumber relative(property);
        if (const auto* element = relative.findWidgetByName("RELATIVE_POSITION")) {
            m_readout.relative = element->getValue();
            m_readout.relativeState = ReadoutState(relative.getState());
        }
        return true;
    }
    if (name == "SETPOINT_NEARNESS") {
        INDI::PropertyLight lights(property);
        for (std::size_t i = 0; i < m_readout.setpoints.size(); ++i)
            if (const auto* light = lights.findWidgetByName(("NEARNESS_" + std::to_string(i + 1)).c_str()))
                m_readout.setpoints[i].nearness = ReadoutState(light->getState());
        return true;
    }
    for (std::size_t i = 0; i < m_readout.setpoints.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        if (name == "SETPOINT_" + number) {
            INDI::PropertyNumber setpoint(property);
            if (const auto* element = setpoint.findWidgetByName(name.c_str()))
                m_readout.setpoints[i].value = element->getValue();
            return true;
        }
        if (name == "SETPOINT_" + number + "_NOTE") {
            INDI::PropertyText note(property);
            if (const auto* element = note.findWidgetByName(("NOTE_" + number).c_str()))
                m_readout.setpoints[i].note = element->getText() != nullptr ? element->getText() : "";
            return true;
        }
    }
    return false;
}
