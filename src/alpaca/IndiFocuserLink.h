#pragma once

#include "AlpacaProtocol.h"
#include "ReadoutView.h"

#include <libindi/indiproperty.h>

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <condition_variable>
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
    bool updateReadout(const INDI::Property& property);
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
    ReadoutView m_readout;
    std::chrono::steady_clock::time_point m_readingArrived;
    std::optional<std::chrono::steady_clock::time_point> m_liveReadingArrived;
    std::function<void()> m_readoutListener;
    bool m_hasReadoutSteps = false; // READOUT_STEPS, the steps of a reading driver
};
