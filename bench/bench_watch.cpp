// The CPU the window uses while it waits for a pulled adapter to come back,
// beside the same window connected and idle. Prints figures; asserts nothing.
//   bench_watch [SECONDS]   (each state is measured this long, 30 s by default)
#include "BenchParts.h"
#include "FocuserSimulator.h"
#include "app/SettingsStore.h"
#include "app/ZelmarFocus.h"
#include "core/PortMap.h"
#include "link/SerialCommPort.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
// The program's own event loop, idle in poll: QTest's waits would add wake-ups of their own.
double cpuPercentOver(int milliseconds)
{
    const double before = cpuSeconds();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    QEventLoop idle;
    QTimer::singleShot(milliseconds, &idle, &QEventLoop::quit);
    idle.exec();
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double elapsed = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    return 100.0 * (cpuSeconds() - before) / elapsed;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    auto unit = std::make_unique<FocuserSimulator>();
    QTemporaryDir config;
    const QString link = PortLinkFolder(config.path()) + QStringLiteral("/COM1");
    QDir().mkpath(PortLinkFolder(config.path()));
    QFile::link(unit->devicePath(), link);

    ZelmarFocusServices services;
    services.commPort = std::make_unique<SerialCommPort>(config.path());
    services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
    auto messages = std::make_unique<SilentMessages>();
    SilentMessages* shown = messages.get();
    services.messages = std::move(messages);
    ZelmarFocus window(std::move(services));
    window.Load();
    window.cmdConnect_Click();
    if (!window.state().Connected) return 1;

    const double idle = cpuPercentOver(seconds * 1000);
    std::printf("CPU connected and idle, %d s: %.3f %% of a core\n", seconds, idle);

    // Pulled: the stable name leads nowhere, the pty end closes.
    QFile::remove(link);
    QFile::link(config.path() + QStringLiteral("/unplugged-adapter"), link);
    unit->vanish();
    QEventLoop told;
    QTimer::singleShot(2000, &told, &QEventLoop::quit);
    told.exec();
    unit.reset(); // nothing of the unit's is counted below
    if (!window.watchTimer.isTicking()) return 1;
    int looks = 0;
    QObject::connect(&window.watchTimer, &IntervalTimer::tick, [&] { ++looks; });
    const double watching = cpuPercentOver(seconds * 1000);
    std::printf("CPU while watching for the device, %d s: %.3f %% of a core (%d looks, messages: %lld)\n",
                seconds, watching, looks, static_cast<long long>(shown->shown.size()));
    return 0;
}
