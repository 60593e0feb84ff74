// Start-up as the user waits for it: from exec to the window mapped on a real
// X server, and the peak memory 3 s after the start, for the program and for
// a reference built beside it (the bare Qt window with one label, or
// bare_controls: plain Qt controls like the window's), alternated round by
// round so that the machine's load falls on both alike. Run it on an X display
// of its own (xvfb-run); prints figures and asserts nothing.
//   bench_startup_x [rounds] [bare_label|bare_controls]
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Run {
    double mappedMs = -1;
    double peakMiB = -1;
    double cpuMs = -1;
};

double peakResidentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// Starts the program, waits for the first top-level window mapped (MapNotify on
// the root window), reads its peak memory 3 s after the start and stops it.
Run runOnce(xcb_connection_t* x, const std::string& program)
{
    Run run;
    // Drop anything left from the previous run.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x))
        std::free(stale);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const double start = nowMs();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return run;
    pollfd readable{xcb_get_file_descriptor(x), POLLIN, 0};
    while (run.mappedMs < 0 && nowMs() - start < 10000) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            poll(&readable, 1, 100);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) run.mappedMs = nowMs() - start;
        std::free(event);
    }
    const double settle = 3000 - (nowMs() - start);
    if (settle > 0) usleep(static_cast<useconds_t>(settle * 1000));
    run.peakMiB = peakResidentMiB(pid);
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // The programs are built beside this benchmark.
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder(self, static_cast<size_t>(std::max<ssize_t>(length, 0)));
    folder = folder.substr(0, folder.rfind('/') + 1);
    const std::string program = folder + "zelmarfocus";
    const std::string referenceName = argc > 2 ? argv[2] : "bare_label";
    if (referenceName != "bare_label" && referenceName != "bare_controls") {
        std::fprintf(stderr, "bench_startup_x: the reference is bare_label or bare_controls\n");
        return 2;
    }
    const std::string bare = folder + referenceName;

    // The program keeps its settings in a folder of its own for the run.
    char config[] = "/tmp/bench_startup_x.XXXXXX";
    if (!mkdtemp(config)) return 1;
    setenv("XDG_CONFIG_HOME", config, 1);
    unsetenv("QT_QPA_PLATFORM");

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "bench_startup_x: no X display (run it under xvfb-run)\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    std::printf("start-up on X, exec to window mapped; peak memory 3 s after exec; bare = %s\n",
                referenceName.c_str());
    std::printf(
        "round  program ms  bare ms  ratio   program MiB  bare MiB  ratio   program CPU ms  bare CPU ms\n");
    std::vector<double> timeRatios, memoryRatios, cpuRatios, programTimes, bareTimes;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which one goes first, so neither always meets a warmer cache.
        Run first = runOnce(x, round % 2 ? bare : program);
        Run second = runOnce(x, round % 2 ? program : bare);
        const Run& p = round % 2 ? second : first;
        const Run& b = round % 2 ? first : second;
        if (p.mappedMs < 0 || b.mappedMs < 0) {
            std::fprintf(stderr, "bench_startup_x: a window was not mapped within 10 s\n");
            return 1;
        }
        timeRatios.push_back(p.mappedMs / b.mappedMs);
        memoryRatios.push_back(p.peakMiB / b.peakMiB);
        cpuRatios.push_back(p.cpuMs / b.cpuMs);
        programTimes.push_back(p.mappedMs);
        bareTimes.push_back(b.mappedMs);
        std::printf("%5d  %10.1f  %7.1f  %5.2f   %11.1f  %8.1f  %5.2f   %14.1f  %11.1f\n", round + 1,
                    p.mappedMs, b.mappedMs, timeRatios.back(), p.peakMiB, b.peakMiB, memoryRatios.back(),
                    p.cpuMs, b.cpuMs);
    }
    std::printf("median: program %.1f ms, bare %.1f ms; ratios: time %.2f, peak memory %.2f, CPU %.2f\n",
                median(programTimes), median(bareTimes), median(timeRatios), median(memoryRatios),
                median(cpuRatios));
    xcb_disconnect(x);
    std::string remove = std::string("rm -rf ") + config;
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
