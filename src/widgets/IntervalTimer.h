#pragma once

#include <QObject>
#include <QTimer>

// A window timer: an enabled flag and an interval in milliseconds. It ticks
// every interval while it is enabled and the interval is above zero; setting
// the interval restarts the count. It starts enabled with interval 0, so it
// stays quiet until a handler gives it an interval.
class IntervalTimer : public QObject {
    Q_OBJECT
public:
    explicit IntervalTimer(QObject* parent = nullptr);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // A negative interval cannot be timed; it is taken as 0 and never ticks.
    void setInterval(int milliseconds);
    int interval() const { return m_interval; }
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void tick();

private:
    void restart();

    QTimer m_timer;
    bool m_enabled = true;
    int m_interval = 0;
};
