/*
 * Carries signals into the Qt event loop: the handler writes one byte to a socket pair, and the
 * notifier on the other end calls onSignal(), which switches the unit. The write end is global, so
 * it serves one object at a time.
 */
#include "UnitSignals.h"

#include "FocuserSimulator.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler reaches only what is global: the write end of the pair.
volatile sig_atomic_t signalWriteEnd = -1;

void forwardSignal(int signal)
{
    const char byte = signal == SIGUSR1 ? 's' : 'a';
    // write() is among the few calls permitted in a signal handler; Qt calls are not.
    [[maybe_unused]] const auto written = ::write(signalWriteEnd, &byte, 1);
}
} // namespace

UnitSignals::UnitSignals(FocuserSimulator* unit)
    : m_unit(unit)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_sockets) != 0) return;
    signalWriteEnd = m_sockets[0];
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnitSignals::onSignal);
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGUSR1, SIGUSR2})
        ::sigaction(signal, &action, nullptr);
}

UnitSignals::~UnitSignals()
{
    // The default actions come back before the sockets close, so no later signal writes to a
    // closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int signal : {SIGUSR1, SIGUSR2})
        ::sigaction(signal, &action, nullptr);
    signalWriteEnd = -1;
    for (int& socket : m_sockets) {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
}

void UnitSignals::onSignal()
{
    char byte = 0;
    if (::read(m_sockets[1], &byte, 1) != 1) return;
    m_unit->setSilent(byte == 's');
}
