// Measures what the user feels of the link: how long after a query the reply
// is read, the CPU the program uses while polling, and after the adapter is
// pulled. Prints figures; asserts nothing.
#include "BenchParts.h"
#include "FocuserSimulator.h"
#include "app/SettingsStore.h"
#include "app/ZelmarFocus.h"
#include "core/PortMap.h"
#include "link/SerialCommPort.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {
double cpuPercentOver(int milliseconds)
{
    const double before = cpuSeconds();
    QTest::qWait(milliseconds);
    return 100.0 * (cpuSeconds() - before) / (milliseconds / 1000.0);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    FocuserSimulator unit;
    QTemporaryDir config;
    QDir().mkpath(PortLinkFolder(config.path()));
    QFile::link(unit.devicePath(), PortLinkFolder(config.path()) + QStringLiteral("/COM1"));

    ZelmarFocusServices services;
    services.commPort = std::make_unique<SerialCommPort>(config.path());
    services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
    auto messages = std::make_unique<SilentMessages>();
    SilentMessages* shown = messages.get();
    services.messages = std::move(messages);
    ZelmarFocus window(std::move(services));
    window.Load();
    window.cmdConnect_Click();

    // Reply window: from the click to the tick that reads the reply.
    QElapsedTimer clock;
    QList<double> delays;
    QObject::connect(&window.replyTimer, &IntervalTimer::tick,
                     [&] { delays.append(static_cast<double>(clock.nsecsElapsed()) / 1e6); });
    const int readings = 100;
    for (int i = 0; i < readings; ++i) {
        // A plain event loop: QTest's waits sleep between checks and would delay the tick.
        QEventLoop loop;
        QObject::connect(&window.replyTimer, &IntervalTimer::tick, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        clock.start();
        window.cmdReadFocus->click();
        loop.exec();
    }
    if (delays.size() != readings) return 1;
    std::sort(delays.begin(), delays.end());
    std::printf("reply tick after the query (ms, %d readings): min %.2f  median %.2f  p95 %.2f  max %.2f\n",
                readings, delays.first(), delays[readings / 2], delays[readings * 95 / 100], delays.last());

    window.txtPollTime->setText(QStringLiteral("200"));
    window.cmdContinuous->click();
    std::printf("CPU while polling at 200 ms: %.1f %%\n", cpuPercentOver(5000));
    unit.vanish();
    QTest::qWait(300);
    std::printf("CPU after the unit vanished: %.1f %% (messages shown: %lld)\n", cpuPercentOver(3000),
                static_cast<long long>(shown->shown.size()));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
