#pragma once

#include "core/SignalPipe.h"

#include <QObject>

class QWidget;

// SIGTERM, SIGINT and SIGHUP close the window as its close button would, so that
// shut-down runs and no setting is lost when the desktop session ends. The
// window is closed from the event loop, never from the signal handler.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(QWidget* window);
    ~ShutdownSignals() override;

private:
    void onSignal();

    QWidget* m_window;
    SignalPipe m_pipe;
};
