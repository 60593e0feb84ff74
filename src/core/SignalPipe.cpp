#include "core/SignalPipe.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler reaches only what is global: for each signal, the write end
// of the pipe that installed it.
std::array<std::atomic<int>, NSIG> writeEnds{};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

void forwardSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(writeEnds[signalNumber].load(), &byte, 1);
}
} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent)
    , m_signals(signalNumbers)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_sockets) != 0) return;
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalPipe::onReadable);

    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : m_signals) {
        writeEnds[signalNumber] = m_sockets[0];
        ::sigaction(signalNumber, &action, nullptr);
    }
}

SignalPipe::~SignalPipe()
{
    if (m_notifier) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        for (const int signalNumber : m_signals) {
            if (writeEnds[signalNumber] != m_sockets[0]) continue;
            ::sigaction(signalNumber, &action, nullptr);
            writeEnds[signalNumber] = -1;
        }
    }
    delete m_notifier;
    m_notifier = nullptr;
    for (int& socket : m_sockets) {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
}

void SignalPipe::onReadable()
{
    unsigned char byte = 0;
    if (::read(m_sockets[1], &byte, 1) != 1) return;
    emit received(byte);
}
