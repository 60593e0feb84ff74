#pragma once

#include <QObject>

#include <initializer_list>
#include <vector>

class QSocketNotifier;

// Hands POSIX signals to the event loop. A signal handler may do next to
// nothing safely, so it only writes the signal's number to a socket pair, and
// received() is emitted from the loop. The signals go back to their default
// action when the pipe is destroyed, unless a later pipe took them over.
class SignalPipe : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalPipe() override;

    // False when the socket pair could not be made: no handler is in place then.
    bool isValid() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void onReadable();

    std::vector<int> m_signals;
    int m_sockets[2] = {-1, -1}; // [0] written by the signal handler, [1] read here
    QSocketNotifier* m_notifier = nullptr;
};
