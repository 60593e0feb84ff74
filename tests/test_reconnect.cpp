// A pulled adapter plugged back in: the shown window, with its real modal
// boxes, the real serial layer and the simulated unit on a pty, reconnects by
// itself and goes on as it was. The ports folder link leads through a stable
// name in a by-id folder of the test's own, which moves to a new pty as udev's
// by-id name moves to a replugged adapter's new device name. Without a stable
// name, another device that takes the lost one's name is left alone.
#include "support/ComPortLink.h"
#include "support/FakeSysfs.h"
#include "support/TestWindow.h"
#include "support/UserNumbers.h"

#include "FocuserSimulator.h"
#include "app/SettingsStore.h"
#include "core/DeviceReturnWatch.h"
#include "core/PortMap.h"
#include "core/UucpLockFile.h"
#include "display/StalePositionMarker.h"
#include "link/SerialCommPort.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
constexpr int kTimeout = 20000;
// Long enough for a watch that should not be running to have looked twice.
constexpr int kTwoLooks = 2 * kDeviceReturnWatchMs + 500;

// Waits for a condition with the event loop running, also inside a box's own loop.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(kTimeout);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

// Every message box the program shows, as the user sees it; each is closed
// with OK once `whileOpen` (when set) has run with the box still open.
class Boxes : public QObject {
public:
    Boxes() { qApp->installEventFilter(this); }
    ~Boxes() override { qApp->removeEventFilter(this); }

    QStringList shown;
    std::function<void()> whileOpen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || event->type() != QEvent::Show) return false;
        shown.append(box->text());
        QTimer::singleShot(0, this, [this, guard = QPointer<QMessageBox>(box)] {
            if (whileOpen) std::exchange(whileOpen, {})();
            if (guard) guard->button(QMessageBox::Ok)->click();
        });
        return false;
    }
};

// How "COM 1" is linked: through the adapter's stable name, as the port menu
// links it, or straight to the device's own name.
enum class Naming { StableName, DeviceName };

// The shown window connected to "COM 1", whose link leads to the unit.
struct ConnectedWindow {
    // `adapter`: the unit's pty stands for this USB adapter in a sysfs of its own.
    explicit ConnectedWindow(Naming naming = Naming::StableName,
                             const std::optional<FakeUsbAdapter>& adapter = {})
        : naming(naming)
    {
        if (adapter && !AddFakeUsbTty(sysfs.path(), QFileInfo(unit->devicePath()).fileName(), *adapter))
            qFatal("cannot make the adapter's sysfs entry");
        if (naming == Naming::StableName) {
            relink(stableName(), unit->devicePath());
            linkCom1(stableName());
        } else {
            linkCom1(unit->devicePath());
        }
        auto serial = std::make_unique<SerialCommPort>(config.path());
        serial->setLockFolders({locks.path()});
        serial->setDeviceIdentitySources({adapter ? sysfs.path() : QStringLiteral("/sys"), byId.path()});
        ZelmarFocusServices services;
        services.commPort = std::move(serial);
        services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
        services.serialDevices = std::make_unique<FakeSerialDevices>();
        services.configFolder = config.path();
        window = std::make_unique<ZelmarFocus>(std::move(services));
        window->Load();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the window was not shown");
        window->cmdConnect->click();
        if (!window->state().Connected) qFatal("no connection to the simulated unit");
    }

    QString stableName() const
    {
        return byId.path() + QStringLiteral("/usb-Zelmar_Readout_ZF000001-if00-port0");
    }
    static void relink(const QString& link, const QString& target)
    {
        QFile::remove(link);
        if (!QFile::link(target, link)) qFatal("cannot link %s", qPrintable(link));
    }
    void linkCom1(const QString& target) const
    {
        if (!LinkComPort(config.path(), 1, target)) qFatal("cannot link COM1");
    }
    // The adapter pulled: its stable name goes (udev removes it), and its pty end closes.
    void pull()
    {
        QFile::remove(stableName());
        unit->vanish();
    }
    // Plugged in again: a new pty behind the same stable name.
    void plugBackIn(double position)
    {
        unit = std::make_unique<FocuserSimulator>();
        unit->setPosition(position);
        relink(stableName(), unit->devicePath());
    }
    ZelmarFocus& w() { return *window; }

    Naming naming;
    Boxes boxes;
    QTemporaryDir config;
    QTemporaryDir locks;
    QTemporaryDir byId;
    QTemporaryDir sysfs;
    std::unique_ptr<FocuserSimulator> unit = std::make_unique<FocuserSimulator>();
    std::unique_ptr<ZelmarFocus> window;
};

// "Read Focus Position" until the reply tick shows this position. The unit
// shares this process's event loop: on a loaded machine its answer can miss
// the 150 ms window, and a user would press again. What each reading brought
// is noted for the failure message.
bool readPosition(ConnectedWindow& b, const char* position, QStringList& seen)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        b.w().cmdReadFocus->click();
        if (!waitFor([&] { return !b.w().replyTimer.isEnabled(); })) {
            seen << QStringLiteral("no reply tick");
            return false;
        }
        seen << b.w().lblStat->text().replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        if (b.w().txtFocusPosition->text() == UserNumber(position)) return true;
    }
    seen << b.boxes.shown;
    return false;
}

void startPolling(ConnectedWindow& b)
{
    b.w().txtPollTime->setText(QStringLiteral("200"));
    b.w().cmdContinuous->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.unit->queriesAnswered() >= 2, kTimeout);
}

// Marked disconnected after the loss; the reading buttons stay as they were.
void verifyLost(ConnectedWindow& b)
{
    QVERIFY(!b.w().state().Connected);
    QCOMPARE(b.w().cmdConnect->text(), QStringLiteral("Connect"));
    QVERIFY(b.w().cmdReadFocus->isEnabled());
    QVERIFY(b.w().stalePositionMarker().isStale());
    QVERIFY(b.w().watchTimer.isTicking());
}

void verifyConnected(ConnectedWindow& b)
{
    QVERIFY(b.w().state().Connected);
    QCOMPARE(b.w().cmdConnect->text(), QStringLiteral("Disconnect"));
    QVERIFY(b.w().cmdReadFocus->isEnabled());
    QVERIFY(b.w().cmdContinuous->isEnabled());
    QVERIFY(!b.w().watchTimer.isTicking());
}

const QStringList kOneLoss{QStringLiteral("Port is disconnected")};
} // namespace

// A check made in a helper ends the test too.
#define VERIFY_LOST(window)                                                                                  \
    do {                                                                                                     \
        verifyLost(window);                                                                                  \
        if (QTest::currentTestFailed()) return;                                                              \
    } while (false)
#define VERIFY_CONNECTED(window)                                                                             \
    do {                                                                                                     \
        verifyConnected(window);                                                                             \
        if (QTest::currentTestFailed()) return;                                                              \
    } while (false)

class ReconnectTest : public QObject {
    Q_OBJECT
private slots:
    void continuousReadingGoesOnWithoutAClick()
    {
        ConnectedWindow b;
        startPolling(b);
        if (QTest::currentTestFailed()) return;
        b.pull();
        QTRY_COMPARE_WITH_TIMEOUT(b.boxes.shown, kOneLoss, kTimeout);
        VERIFY_LOST(b);
        // Paused, not ended.
        QVERIFY(b.w().state().ContinuousMode);
        QCOMPARE(b.w().cmdContinuous->text(), QStringLiteral("Stop"));
        QVERIFY(!b.w().pollTimer.isTicking());

        b.plugBackIn(20.5);
        QTRY_COMPARE_WITH_TIMEOUT(b.w().txtFocusPosition->text(), UserNumber("20.50000"), kTimeout);
        VERIFY_CONNECTED(b);
        QVERIFY(!b.w().stalePositionMarker().isStale());
        QCOMPARE(b.w().pollTimer.interval(), 200);
        b.unit->setPosition(21.5);
        QTRY_COMPARE_WITH_TIMEOUT(b.w().txtFocusPosition->text(), UserNumber("21.50000"), kTimeout);
        QCOMPARE(b.boxes.shown, kOneLoss);
    }

    void singleReadingComesBackConnectedNotReading()
    {
        ConnectedWindow b;
        b.unit->setReplyDelay(5000);
        QSignalSpy queries(b.unit.get(), &FocuserSimulator::queryReceived);
        b.w().cmdReadFocus->click();
        QVERIFY(queries.count() > 0 || queries.wait(kTimeout));
        b.pull();
        QTRY_COMPARE_WITH_TIMEOUT(b.boxes.shown, kOneLoss, kTimeout);
        VERIFY_LOST(b);

        b.plugBackIn(7.25);
        QTRY_VERIFY_WITH_TIMEOUT(b.w().state().Connected, kTimeout);
        VERIFY_CONNECTED(b);
        QVERIFY(!b.w().state().ContinuousMode);
        QCOMPARE(b.w().cmdContinuous->text(), QStringLiteral("Read Continuously"));
        QTest::qWait(kTwoLooks);
        QCOMPARE(b.unit->received(), QByteArray()); // no query of its own
        QStringList seen;
        QVERIFY2(readPosition(b, "7.25000", seen), qPrintable(seen.join(QStringLiteral(" | "))));
        QCOMPARE(b.boxes.shown, kOneLoss);
    }

    // Nothing is read, yet the port's own error report tells the loss.
    void lossWhileIdleIsToldAtOnce()
    {
        ConnectedWindow b;
        b.pull();
        QTRY_COMPARE_WITH_TIMEOUT(b.boxes.shown, kOneLoss, kTimeout);
        VERIFY_LOST(b);

        b.plugBackIn(3.5);
        QTRY_VERIFY_WITH_TIMEOUT(b.w().state().Connected, kTimeout);
        VERIFY_CONNECTED(b);
        QCOMPARE(b.w().lblStat->text(), QStringLiteral("Status: Connected to COMM 1"));
        QCOMPARE(b.unit->received(), QByteArray());
        QStringList seen;
        QVERIFY2(readPosition(b, "3.50000", seen), qPrintable(seen.join(QStringLiteral(" | "))));
        QCOMPARE(b.boxes.shown, kOneLoss);
    }

    // The user's own choices end the watch: a returning device is left alone.
    void userChoicesLeaveTheDeviceAlone_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("Disconnect before the loss") << "disconnect";
        QTest::newRow("another port chosen") << "another port";
        QTest::newRow("window closed") << "close";
    }
    void userChoicesLeaveTheDeviceAlone()
    {
        QFETCH(QString, choice);
        ConnectedWindow b;
        startPolling(b);
        if (QTest::currentTestFailed()) return;
        if (choice == QStringLiteral("disconnect")) {
            b.w().cmdConnect->click();
            b.pull();
        } else {
            b.pull();
            QTRY_COMPARE_WITH_TIMEOUT(b.boxes.shown, kOneLoss, kTimeout);
            if (choice == QStringLiteral("another port"))
                b.w().cboPort->setCurrentIndex(1);
            else
                b.w().close();
        }
        b.plugBackIn(5.0);
        QTest::qWait(kTwoLooks);
        QVERIFY(!b.w().state().Connected);
        QVERIFY(!b.w().watchTimer.isTicking());
        QCOMPARE(b.unit->received(), QByteArray());
        QCOMPARE(b.boxes.shown.size(), choice == QStringLiteral("disconnect") ? 0 : 1);
    }

    // The user takes their time over the box: the device comes back, goes
    // again and comes back once more behind it, and readings go on there.
    void backWhileTheBoxIsOpen()
    {
        ConnectedWindow b;
        startPolling(b);
        if (QTest::currentTestFailed()) return;
        bool boxOpenWhileReading = false;
        bool lostAgainUnderTheBox = false;
        bool backAgainUnderTheBox = false;
        b.boxes.whileOpen = [&] {
            const auto boxOpen = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
            b.plugBackIn(30.5);
            boxOpenWhileReading =
                waitFor([&] { return b.w().txtFocusPosition->text() == UserNumber("30.50000"); }) &&
                boxOpen() && b.w().state().Connected;
            b.pull();
            lostAgainUnderTheBox = waitFor([&] { return !b.w().state().Connected; }) && boxOpen();
            b.plugBackIn(31.5);
            backAgainUnderTheBox =
                waitFor([&] { return b.w().txtFocusPosition->text() == UserNumber("31.50000"); }) &&
                boxOpen() && b.w().state().Connected;
        };
        b.pull();
        QTRY_VERIFY_WITH_TIMEOUT(!b.boxes.whileOpen && !QApplication::activeModalWidget(), 4 * kTimeout);
        QVERIFY(boxOpenWhileReading);
        QVERIFY(lostAgainUnderTheBox);
        QVERIFY(backAgainUnderTheBox);
        QCOMPARE(b.boxes.shown, kOneLoss);
        VERIFY_CONNECTED(b);
        b.unit->setPosition(32.5);
        QTRY_COMPARE_WITH_TIMEOUT(b.w().txtFocusPosition->text(), UserNumber("32.50000"), kTimeout);
        QCOMPARE(b.w().cmdContinuous->text(), QStringLiteral("Stop"));
        QCOMPARE(b.boxes.shown, kOneLoss);
    }

    // Back, but another program holds it: looked at again each second without
    // a word, and taken as soon as it is free.
    void heldDeviceIsTriedAgainSilently()
    {
        ConnectedWindow b;
        b.pull();
        QTRY_COMPARE_WITH_TIMEOUT(b.boxes.shown, kOneLoss, kTimeout);
        b.plugBackIn(9.0);
        const QString device = QFileInfo(b.unit->devicePath()).canonicalFilePath();
        const QString lock = b.locks.path() + QLatin1Char('/') + LockFileNames(device).first();
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A classic lock of a program that runs: the one that started this test.
        file.write(QByteArray::number(qint64(::getppid())).rightJustified(10, ' ') + '\n');
        file.close();
        QSignalSpy looks(&b.w().watchTimer, &IntervalTimer::tick);
        QTRY_VERIFY_WITH_TIMEOUT(looks.count() >= 3, kTimeout);
        QVERIFY(!b.w().state().Connected);
        QVERIFY(b.w().watchTimer.isTicking());
        QCOMPARE(b.boxes.shown, kOneLoss);

        QVERIFY(QFile::remove(lock));
        QTRY_VERIFY_WITH_TIMEOUT(b.w().state().Connected, kTimeout);
        VERIFY_CONNECTED(b);
        QCOMPARE(b.boxes.shown, kOneLoss);
    }

    // A device under the lost one's name: the lost pty's number handed to
    // the next program that asks for one, or the pty standing for a USB
    // adapter (in a sysfs of the test's own) when another adapter or the same
    // one appears. Only the same one is taken; while waiting, the status line
    // names the device the watch waits for.
    void deviceUnderTheLostNameIsTakenOnlyIfSame_data()
    {
        QTest::addColumn<bool>("onUsb");
        QTest::addColumn<QString>("serialBack"); // of the adapter that appears
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("awaited"); // %1: the lost device's name
        QTest::newRow("another program's pty under the lost number")
            << false << QString() << false << QStringLiteral("the lost %1");
        QTest::newRow("another adapter of the same make")
            << true << QStringLiteral("ZF000002") << false << QStringLiteral("USB adapter ZF000001");
        QTest::newRow("the same adapter again") << true << QStringLiteral("ZF000001") << true << QString();
    }
    void deviceUnderTheLostNameIsTakenOnlyIfSame()
    {
        QFETCH(bool, onUsb);
        QFETCH(QString, serialBack);
        QFETCH(bool, taken);
        QFETCH(QString, awaited);
        ConnectedWindow b(Naming::DeviceName,
                          onUsb ? std::optional<FakeUsbAdapter>(FakeUsbAdapter{}) : std::nullopt);
        const QString lost = b.unit->devicePath();
        b.unit->vanish();
        QTRY_COMPARE_WITH_TIMEOUT(b.boxes.shown, kOneLoss, kTimeout);
        VERIFY_LOST(b);
        if (onUsb) {
            FakeUsbAdapter back;
            back.serial = serialBack;
            QVERIFY(AddFakeUsbTty(b.sysfs.path(), QFileInfo(lost).fileName(), back));
        }

        // The kernel hands out the lowest free number; another program on the
        // machine may take it first.
        std::vector<std::unique_ptr<FocuserSimulator>> others;
        std::unique_ptr<FocuserSimulator> appeared;
        while (!appeared && others.size() < 64) {
            auto next = std::make_unique<FocuserSimulator>();
            next->setPosition(4.75);
            if (next->devicePath() == lost)
                appeared = std::move(next);
            else
                others.push_back(std::move(next));
        }
        if (!appeared) QSKIP("another program holds the lost pseudo-terminal's number");
        b.unit = std::move(appeared);

        if (taken) {
            QTRY_VERIFY_WITH_TIMEOUT(b.w().state().Connected, kTimeout);
            VERIFY_CONNECTED(b);
            QStringList seen;
            QVERIFY2(readPosition(b, "4.75000", seen), qPrintable(seen.join(QStringLiteral(" | "))));
        } else {
            QSignalSpy looks(&b.w().watchTimer, &IntervalTimer::tick);
            // Taken, the watch would stop looking.
            QTRY_VERIFY_WITH_TIMEOUT(looks.count() >= 2 || b.w().state().Connected, kTimeout);
            QVERIFY2(!b.w().state().Connected, "another device under the lost name was taken");
            QVERIFY(b.w().watchTimer.isTicking());
            QCOMPARE(b.unit->received(), QByteArray());
            QCOMPARE(b.w().lblStat->text(), QStringLiteral("Status: Waiting for ") + awaited.arg(lost));
        }
        QCOMPARE(b.boxes.shown, kOneLoss);
    }

    // What counts as back: a device there, as the link or path leads to it.
    void deviceIsBack_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("back");
        QTest::newRow("a pty") << "pty" << true;
        QTest::newRow("a link to a pty") << "link to pty" << true;
        QTest::newRow("nothing there") << "nothing" << false;
        QTest::newRow("a link that leads nowhere") << "dangling link" << false;
        QTest::newRow("a plain file") << "file" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("no path") << "" << false;
    }
    void deviceIsBack()
    {
        QFETCH(QString, what);
        QFETCH(bool, back);
        FocuserSimulator unit;
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/device");
        QString asked = path;
        if (what == QStringLiteral("pty")) asked = unit.devicePath();
        if (what == QStringLiteral("link to pty")) QVERIFY(QFile::link(unit.devicePath(), path));
        if (what == QStringLiteral("dangling link")) QVERIFY(QFile::link(folder.path() + "/gone", path));
        if (what == QStringLiteral("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (what == QStringLiteral("folder")) QVERIFY(QDir().mkpath(path));
        if (what.isEmpty()) asked.clear();
        QCOMPARE(DeviceHasReturned(asked), back);
    }

    // The modem lines a pty has not: the reconnect makes the calls of Connect.
    void reconnectMakesTheCallsOfConnect()
    {
        TestWindow w;
        w->cmdConnect_Click();
        w.port->unplugAndTell();
        QCOMPARE(w.messages->shown, kOneLoss);
        QVERIFY(w->watchTimer.isTicking());
        w.port->calls.clear();
        w->watchTimer_Tick();
        QCOMPARE(w.port->calls, QStringList{"DeviceBack?"});
        QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Waiting for USB adapter A1234567"));

        // Back but refused at the open: nothing said, the next look tries again.
        w.port->deviceBack = true;
        w.port->deviceExists = false;
        w->watchTimer_Tick();
        QVERIFY(!w->state().Connected);
        QVERIFY(w->watchTimer.isTicking());
        QCOMPARE(w.messages->shown, kOneLoss);

        w.port->deviceExists = true;
        w.port->calls.clear();
        w->watchTimer_Tick();
        QCOMPARE(w.port->calls, QStringList({"DeviceBack?", "CommPort=1", "Settings=4800,E,7,2",
                                             "PortOpen=true", "DTREnable=true", "RTSEnable=true"}));
        QVERIFY(w.port->dtr);
        QVERIFY(w.port->rts);
        QVERIFY(w->state().Connected);
        QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Connected to COMM 1"));
        QVERIFY(!w->watchTimer.isTicking());
    }
};

QTEST_MAIN(ReconnectTest)
#include "test_reconnect.moc"
