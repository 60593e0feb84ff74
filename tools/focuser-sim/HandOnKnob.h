#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;

// A hand on the focuser's knob, played by another program: each line it writes
// on a descriptor (the simulator's standard input) is the position the knob is
// turned to, in the unit's units with a dot. Lines that are no number are
// ignored; the end of the input leaves the focuser where it is.
class HandOnKnob : public QObject {
    Q_OBJECT
public:
    HandOnKnob(int descriptor, std::function<void(double)> turnTo, QObject* parent = nullptr);

    // The number a line holds, or false; the C locale's dot whatever the environment's.
    static bool parsePosition(const QByteArray& line, double* position);

private:
    void onReadable();

    int m_descriptor;
    std::function<void(double)> m_turnTo;
    QSocketNotifier* m_notifier;
    QByteArray m_pending;
};
