// Measures the reply window as the unit sees it: the simulated unit runs as a
// program of its own (focuser-sim --times) and stamps each query's arrival with
// the monotonic clock; this process stamps the query's hand-over to the driver
// and the reply tick taking the text. Then the program's CPU per reading in its
// own process, and what happens when the unit vanishes while a reply is
// awaited. Prints figures; asserts nothing.
#include "BenchParts.h"
#include "app/SettingsStore.h"
#include "app/ZelmarFocus.h"
#include "core/PortMap.h"
#include "link/CommPort.h"
#include "link/SerialCommPort.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {
double clockMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double nowMs()
{
    return clockMs(CLOCK_MONOTONIC);
}

// The real serial layer, with the moments of each query and each read noted.
class TimedPort : public CommPort {
public:
    explicit TimedPort(const QString& configFolder)
        : m_port(configFolder)
    {
        m_port.onDeviceLost([this] { tellDeviceLost(); });
    }
    void setCommPort(int16_t portNumber) override { m_port.setCommPort(portNumber); }
    void setSettings(const QString& settings) override { m_port.setSettings(settings); }
    void setPortOpen(bool open) override { m_port.setPortOpen(open); }
    bool portOpen() const override { return m_port.portOpen(); }
    bool deviceIsBack() const override { return m_port.deviceIsBack(); }
    QString awaitedDevice() const override { return m_port.awaitedDevice(); }
    void setDTREnable(bool enable) override { m_port.setDTREnable(enable); }
    void setRTSEnable(bool enable) override { m_port.setRTSEnable(enable); }
    void setOutput(const QString& text) override
    {
        const double start = nowMs();
        m_port.setOutput(text);
        outputs.push_back({start, nowMs()});
    }
    QString input() override
    {
        const double at = nowMs();
        const QString text = m_port.input();
        if (text.contains(QLatin1Char('\r'))) takes.push_back(at);
        return text;
    }

    struct Output {
        double start;
        double end;
    };
    std::vector<Output> outputs;
    std::vector<double> takes;

private:
    SerialCommPort m_port;
};

// Runs the event loop for this long, as the program's own loop would.
void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool startUnit(QProcess& unit, const QStringList& arguments, const QString& configFolder)
{
    unit.start(QCoreApplication::applicationDirPath() + QStringLiteral("/focuser-sim"), arguments);
    if (!unit.waitForStarted(10000)) return false;
    while (!unit.canReadLine())
        if (!unit.waitForReadyRead(10000)) return false;
    const QString device = QString::fromLocal8Bit(unit.readLine()).trimmed();
    const QString link = PortLinkFolder(configFolder) + QStringLiteral("/COM1");
    QFile::remove(link);
    return QDir().mkpath(PortLinkFolder(configFolder)) && QFile::link(device, link);
}

// The machine's own floor: how late a bare precise 150 ms timer fires in
// this process, with nothing of the program around it.
std::vector<double> bareTimerTicks(int count)
{
    std::vector<double> ticks;
    for (int i = 0; i < count; ++i) {
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        double firedAt = 0;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            firedAt = nowMs();
            loop.quit();
        });
        const double start = nowMs();
        timer.start(150);
        loop.exec();
        ticks.push_back(firedAt - start);
    }
    return ticks;
}

void printSpread(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    std::printf("%-48s min %7.2f  median %7.2f  p99 %7.2f  max %7.2f ms\n", what, values.front(),
                values[n / 2], values[std::min(n - 1, n * 99 / 100)], values.back());
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int readings = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    QTemporaryDir config;
    QProcess unit;
    if (!startUnit(unit, {QStringLiteral("--times")}, config.path())) {
        std::fprintf(stderr, "bench_reply_window: focuser-sim did not start\n");
        return 1;
    }

    ZelmarFocusServices services;
    auto timedPort = std::make_unique<TimedPort>(config.path());
    TimedPort& port = *timedPort;
    services.commPort = std::move(timedPort);
    services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
    auto messages = std::make_unique<SilentMessages>();
    SilentMessages* shown = messages.get();
    services.messages = std::move(messages);
    ZelmarFocus window(std::move(services));
    window.Load();
    window.cmdConnect_Click();

    for (int i = 0; i < readings; ++i) {
        QEventLoop loop;
        QObject::connect(&window.replyTimer, &IntervalTimer::tick, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        window.cmdReadFocus->click();
        loop.exec();
        runFor(10); // a pause between readings, as a user's clicks have
    }
    std::vector<double> arrivals;
    while (unit.canReadLine() || unit.waitForReadyRead(500)) {
        const QByteArray line = unit.readLine().trimmed();
        if (line.startsWith("query ")) arrivals.push_back(line.mid(6).toDouble() / 1e6);
    }
    if (port.outputs.size() != static_cast<size_t>(readings) || port.takes.size() != port.outputs.size() ||
        arrivals.size() != port.outputs.size()) {
        std::fprintf(stderr, "bench_reply_window: %zu queries, %zu replies taken, %zu arrivals\n",
                     port.outputs.size(), port.takes.size(), arrivals.size());
        return 1;
    }
    // setOutput hands the bytes to the driver before it returns, so the time
    // from its return is a lower bound of the true reply window and the time
    // from its call an upper bound. The unit's own stamp comes when its process
    // is next scheduled, which on a busy machine can be well after the bytes
    // arrived; it is shown as the independent check.
    std::vector<double> fromArrival;
    std::vector<double> fromReturn;
    std::vector<double> fromCall;
    std::vector<double> handOver;
    int early = 0;
    for (size_t i = 0; i < arrivals.size(); ++i) {
        fromArrival.push_back(port.takes[i] - arrivals[i]);
        fromReturn.push_back(port.takes[i] - port.outputs[i].end);
        fromCall.push_back(port.takes[i] - port.outputs[i].start);
        handOver.push_back(arrivals[i] - port.outputs[i].start);
        if (fromReturn.back() < 150.0) ++early;
    }
    std::printf("reply window, %d readings, unit in its own process:\n", readings);
    printSpread("  taken after setOutput returned (lower bound)", fromReturn);
    printSpread("  taken after setOutput was called (upper bound)", fromCall);
    printSpread("  taken after the unit's process saw the query", fromArrival);
    printSpread("  unit's process saw the query after the call", handOver);
    std::printf("  taken sooner than 150 ms after the query left: %d of %d\n", early, readings);
    printSpread("  a bare precise 150 ms QTimer, same process", bareTimerTicks(readings));

    // CPU per reading: continuous reading at 200 ms; the unit's CPU is its own.
    const size_t takenBefore = port.takes.size();
    window.txtPollTime->setText(QStringLiteral("200"));
    window.cmdContinuous->click();
    const double cpuBefore = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    const double wallBefore = nowMs();
    runFor(10000);
    const double cpu = clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    const double wall = nowMs() - wallBefore;
    const size_t polled = port.takes.size() - takenBefore;
    window.cmdContinuous->click();
    std::printf("reading at 200 ms for %.1f s: %zu readings, %.3f ms CPU per reading, %.2f %% CPU\n",
                wall / 1000, polled, polled ? cpu / static_cast<double>(polled) : 0.0, 100.0 * cpu / wall);

    // The unit vanishes while a reply is awaited: it answers only after 1 s.
    window.cmdConnect_Click(); // disconnect
    unit.kill();
    unit.waitForFinished(5000);
    QProcess lateUnit;
    if (!startUnit(lateUnit, {QStringLiteral("--delay"), QStringLiteral("1000")}, config.path())) return 1;
    window.cmdConnect_Click();
    window.cmdReadFocus->click();
    runFor(50);
    const bool awaited = window.replyTimer.isEnabled();
    lateUnit.kill();
    lateUnit.waitForFinished(5000);
    runFor(300);
    const double lossCpuBefore = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    runFor(3000);
    std::printf("unit vanished while a reply was awaited (%s): %.2f %% CPU after, messages: %s\n",
                awaited ? "yes" : "no", 100.0 * (clockMs(CLOCK_PROCESS_CPUTIME_ID) - lossCpuBefore) / 3000.0,
                qPrintable(shown->shown.join(QStringLiteral("; "))));
    return 0;
}
