#pragma once

#include <QObject>

class FocuserSimulator;
class QSocketNotifier;

// SIGUSR1 makes the unit fall silent and SIGUSR2 makes it answer again, so that
// a test in another process can switch the unit off and on behind its line.
class UnitSignals : public QObject {
    Q_OBJECT
public:
    explicit UnitSignals(FocuserSimulator* unit);
    ~UnitSignals() override;

private:
    void onSignal();

    FocuserSimulator* m_unit;
    int m_sockets[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
