#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// SIGTERM, SIGINT and SIGHUP close the window as its close button would, so that
// shut-down runs and no setting is lost when the desktop session ends. The
// signal handler only writes a byte to a socket pair; the window is closed from
// the event loop.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(QWidget* window);
    ~ShutdownSignals() override;

private:
    void onSignal();

    QWidget* m_window;
    QSocketNotifier* m_notifier = nullptr;
    int m_sockets[2] = {-1, -1}; // [0] written by the signal handler, [1] read here
};
