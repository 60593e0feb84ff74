#include "LineClaim.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <sys/ioctl.h>
#include <termios.h>

namespace {
std::atomic<int> claimedLine{-1};

void releaseClaimedLine()
{
    const int fd = claimedLine.exchange(-1);
    if (fd >= 0) ::ioctl(fd, TIOCNXCL);
}

// The signals that end the driver without its exit handlers: a stop, a closed
// terminal, and a write to an indiserver that is gone.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

void endOnSignal(int number)
{
    // ioctl and raise are safe here; the signal then ends the driver as before.
    releaseClaimedLine();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void installReleaseAtEnd()
{
    static const bool installed = [] {
        std::atexit(releaseClaimedLine);
        for (const int number : kEndingSignals) {
            struct sigaction action {};
            action.sa_handler = endOnSignal;
            sigemptyset(&action.sa_mask);
            ::sigaction(number, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}
} // namespace

void HoldLineClaim(int fd)
{
    installReleaseAtEnd();
    claimedLine = fd;
}

void ReleaseLineClaim(int fd)
{
    if (fd < 0) return;
    int expected = fd;
    claimedLine.compare_exchange_strong(expected, -1);
    ::ioctl(fd, TIOCNXCL);
}
