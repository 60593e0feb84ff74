// The focuser's adapter pulled again and again at random points of the reading
// cycle, with the real window, the real serial layer and the simulated unit on
// a pty. Each time: at most one message, no file descriptor left behind, the
// process idle afterwards, and the next connection reads again. The seed is
// printed; ZELMAR_SEED=<seed> replays a run.
#include "support/ComPortLink.h"
#include "support/TestWindow.h"
#include "support/UserNumbers.h"

#include "FocuserSimulator.h"
#include "core/PortMap.h"
#include "link/SerialCommPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <random>
#include <sys/resource.h>

namespace {
constexpr int kUnplugs = 50;
constexpr int kTimeout = 20000;
// The process's CPU time over this window after each unplug. Qt 6.4's error
// storm on a vanished pty is a full core; an idle window with its timers and
// the once-a-second watch for the adapter takes a few milliseconds at most.
// The bound lies far from both, so a busy shared machine (page faults, a
// late scheduler tick) cannot push an idle window over it.
constexpr int kIdleWindowMs = 300;
constexpr double kMostCpuShareWhenIdle = 0.25;

int openFileDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

enum class Moment { AwaitingReply, BetweenPolls, MidReply };
const char* nameOf(Moment moment)
{
    switch (moment) {
    case Moment::AwaitingReply: return "while a reply is awaited";
    case Moment::BetweenPolls: return "between polls";
    case Moment::MidReply: return "in the middle of a reply";
    }
    return "";
}
} // namespace

class UnplugLoopTest : public QObject {
    Q_OBJECT
private slots:
    void unplugAtRandomPoints()
    {
        const unsigned seed = qEnvironmentVariableIsSet("ZELMAR_SEED")
                                  ? qEnvironmentVariable("ZELMAR_SEED").toUInt()
                                  : 20261216U;
        qInfo("unplug loop: seed %u (replay with ZELMAR_SEED=%u)", seed, seed);
        std::mt19937 random(seed);
        const auto between = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };

        QTemporaryDir config;
        auto serial = std::make_unique<SerialCommPort>(config.path());
        SerialCommPort* port = serial.get();
        TestWindow::Options options;
        options.commPort = std::move(serial);
        TestWindow w(std::move(options));
        QStringList& messages = w.messages->shown;

        int baselineFds = -1;
        int messagesShown = 0;
        double worstCpuShare = 0.0;
        for (int round = 0; round < kUnplugs; ++round) {
            // No unit, port closed: the same descriptors as before the first round.
            const int fds = openFileDescriptors();
            if (baselineFds < 0) baselineFds = fds;
            QCOMPARE(fds, baselineFds);

            // Plugged in (a fresh pty: a vanished one's number may go to anyone).
            auto simulator = std::make_unique<FocuserSimulator>();
            FocuserSimulator& unit = *simulator;
            QVERIFY(unit.isValid());
            const double position = round + 0.125;
            unit.setPosition(position);
            QVERIFY(LinkComPort(config.path(), 1, unit.devicePath()));
            if (w->state().Connected) w->cmdConnect->click(); // the link was lost without a reply awaited
            w->cmdConnect->click();
            QVERIFY2(w->state().Connected, qPrintable(messages.join('|')));
            const qsizetype messagesBefore = messages.size();

            // The connection reads.
            w->cmdReadFocus->click();
            QTRY_COMPARE_WITH_TIMEOUT(w->txtFocusPosition->text(),
                                      UserNumber(QByteArray::number(position, 'f', 5).constData()), kTimeout);

            const Moment moment = Moment(between(0, 2));
            const int delay = between(0, 140);
            switch (moment) {
            case Moment::AwaitingReply:
                unit.setReplyDelay(1000);
                w->cmdReadFocus->click();
                QTRY_VERIFY_WITH_TIMEOUT(unit.received().count('?') >= 2, kTimeout);
                QTest::qWait(delay); // within the 150 ms reply window, before the unit answers
                break;
            case Moment::BetweenPolls: {
                const int polls = between(1, 3);
                w->txtPollTime->setText(QStringLiteral("100"));
                w->cmdContinuous->click();
                QTRY_VERIFY_WITH_TIMEOUT(unit.queriesAnswered() >= 1 + polls, kTimeout);
                QTest::qWait(delay);
                break;
            }
            case Moment::MidReply:
                unit.setPieceGap(400);
                w->cmdReadFocus->click();
                QTRY_VERIFY_WITH_TIMEOUT(unit.queriesAnswered() >= 2, kTimeout); // the first piece is out
                QTest::qWait(delay);
                break;
            }
            // Its stable name leads nowhere (the vanished pty's number may go to
            // any program), and its pty end closes.
            QVERIFY(LinkComPort(config.path(), 1, config.path() + QStringLiteral("/unplugged-adapter")));
            unit.vanish();
            // The layer closes the port as soon as it hears of the loss.
            QTRY_VERIFY_WITH_TIMEOUT(!port->portOpen(), kTimeout);
            // Any reply tick still due has come and gone.
            QTest::qWait(200);
            if (w->state().ContinuousMode) w->cmdContinuous->click();
            // The unit lives in this process: gone with its timers, none of
            // its work is counted below, only the window's and the layer's.
            simulator.reset();

            const double cpuBefore = cpuSeconds();
            QElapsedTimer window;
            window.start();
            // The program's own event loop, idle in poll: QTest::qWait would
            // add its own wake-ups every 10 ms.
            QEventLoop idle;
            QTimer::singleShot(kIdleWindowMs, &idle, &QEventLoop::quit);
            idle.exec();
            const double share = (cpuSeconds() - cpuBefore) / (double(window.nsecsElapsed()) / 1e9);
            worstCpuShare = std::max(worstCpuShare, share);
            QVERIFY2(share < kMostCpuShareWhenIdle,
                     qPrintable(QStringLiteral("round %1, %2: %3 % of a core after the unplug")
                                    .arg(round)
                                    .arg(nameOf(moment))
                                    .arg(share * 100, 0, 'f', 2)));

            const QStringList said = messages.mid(messagesBefore);
            QVERIFY2(
                said.size() <= 1,
                qPrintable(
                    QStringLiteral("round %1, %2: %3").arg(round).arg(nameOf(moment)).arg(said.join('|'))));
            for (const QString& text : said)
                QCOMPARE(text, QStringLiteral("Port is disconnected"));
            messagesShown += int(said.size());
        }
        QCOMPARE(openFileDescriptors(), baselineFds);
        qInfo("unplug loop: %d unplugs, %d messages, at most %.2f %% of a core afterwards", kUnplugs,
              messagesShown, worstCpuShare * 100);
    }
};

QTEST_MAIN(UnplugLoopTest)
#include "test_unplug_loop.moc"
