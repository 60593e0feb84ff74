#include "ShutdownSignals.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler reaches only what is global: the write end of the pair of
// the instance that installed it.
volatile sig_atomic_t signalWriteEnd = -1;

void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalWriteEnd, &byte, 1);
}
} // namespace

ShutdownSignals::ShutdownSignals(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_sockets) != 0) return;
    signalWriteEnd = m_sockets[0];
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::onSignal);

    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    ModalMessageBox::setUnattended(false);
    if (signalWriteEnd == m_sockets[0]) signalWriteEnd = -1;
    delete m_notifier;
    m_notifier = nullptr;
    for (int& socket : m_sockets) {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
}

void ShutdownSignals::onSignal()
{
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(m_sockets[1], &byte, 1);
    // The session is going away: a box now would stop shut-down until someone
    // clicks it, and a logout would wait on it.
    ModalMessageBox::setUnattended(true);
    // A message box open at that moment would hold the window's close back.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        if (QApplication::activeModalWidget() == modal) break;
    }
    m_window->close();
}
