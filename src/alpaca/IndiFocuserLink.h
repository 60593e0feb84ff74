#pragma once

#include "AlpacaProtocol.h"
#include "MoveTracker.h"
#include "ReadoutView.h"

#include <libindi/indiproperty.h>

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class IndiClient;

// The bridge's INDI side: a client of indiserver that watches one device and
// keeps what the HTTP side needs of it. libindi calls back on its own thread;
// the view is kept under a lock, and every call into libindi is made on the Qt
// thread. A lost server is probed every second, for ever, and a fresh libindi
// client is made for each new link (libindi 1.9.9's client cannot connect
// again once its server went away).
class IndiFocuserLink : public QObject {
    Q_OBJECT
public:
    IndiFocuserLink(std::string host, int port, std::string device, QObject* parent = nullptr);
    ~IndiFocuserLink() override;

    void start();
    // What is known of the driver now, with the steps marked stale when they
    // are older than three of its poll periods. Which client is attached is
    // the server's to say.
    FocuserView view() const;
    // What the readout page shows, with the reading's age and staleness as of now.
    ReadoutView readout() const;
    // Called, on libindi's thread and without the link's lock, after anything
    // the page shows came or went. Set before start.
    void setReadoutListener(std::function<void()> listener) { m_readoutListener = std::move(listener); }

    // From any thread: asks the driver to connect if it is not. Waits until it
    // is or the time is up (false then), or returns at once.
    bool connectDriver(std::chrono::milliseconds patience);
    void startConnectingDriver();
    // From any thread: a guided move's target in steps, and its end. Seen in
    // view().moving at once, sent to the driver from the Qt thread.
    void moveTo(std::int64_t steps);
    void halt();

    // From libindi's thread, through the client.
    void linkUp();
    void linkDown();
    void deviceGone(const std::string& device);
    void propertyUpdated(INDI::Property property);
    void propertyRemoved(INDI::Property property);

private:
    void probe();
    void probeConnected();
    void probeFailed();
    void dropClient();
    void askDriverToConnect();
    void sendTarget(std::int64_t steps);
    void sendAbort();
    void takeSteps(double steps, IPState state);
    bool updateReadout(const INDI::Property& property);
    // Under the lock, each: what the driver sent or removed; the page is told after.
    bool updateLocked(const INDI::Property& property);
    void removeLocked(const char* name);
    void deviceGoneLocked();
    void readoutChanged() const;
    void forgetReadoutStates();
    std::chrono::steady_clock::duration staleAfter() const;

    std::string m_host;
    int m_port;
    std::string m_device;
    QTimer m_retry;
    QTcpSocket m_probe;
    std::unique_ptr<IndiClient> m_client;
    bool m_outageLogged = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    FocuserView m_view;
    std::chrono::steady_clock::time_point m_stepsArrived;
    // POLLING_PERIOD.PERIOD_MS, while the driver has it.
    std::optional<double> m_pollPeriodMs;
    // Guided moves: the driver offers them while FOCUS_ABORT_MOTION is
    // defined and GUIDED_MOVES is not Off.
    bool m_abortDefined = false;
    bool m_guidedOff = false;
    MoveTracker m_moves;
    // The steps come from READOUT_STEPS where the driver has it: always
    // there, never Busy. ABS_FOCUS_POSITION, which guided moves Off withdraws,
    // is the source only for a driver without it; its state tells a move.
    bool m_readoutSteps = false;
    ReadoutView m_readout;
    std::chrono::steady_clock::time_point m_readingArrived;
    std::optional<std::chrono::steady_clock::time_point> m_liveReadingArrived;
    std::function<void()> m_readoutListener;
};
