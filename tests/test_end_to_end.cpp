// The real window and serial layer against the simulated unit on a pty, with real timers.
#include "support/ComPortLink.h"
#include "support/TestWindow.h"
#include "support/UserNumbers.h"

#include "FocuserSimulator.h"
#include "core/PortMap.h"
#include "display/BackColor.h"
#include "display/StalePositionMarker.h"
#include "link/SerialCommPort.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kTimeout = 20000;

// The window on a real serial port, "COM 1" mapped to the simulated unit.
struct WindowOnUnit {
    WindowOnUnit()
    {
        LinkComPort(config.path(), 1, unit.devicePath());
        auto serial = std::make_unique<SerialCommPort>(config.path());
        port = serial.get();
        TestWindow::Options options;
        options.commPort = std::move(serial);
        w = std::make_unique<TestWindow>(std::move(options));
        (*w)->cmdConnect_Click();
    }
    ZelmarFocus& window() { return **w; }
    void relinkCom1(const QString& device) { QVERIFY(LinkComPort(config.path(), 1, device)); }
    QStringList& messages() { return w->messages->shown; }
    // The adapter pulled: its stable name leads nowhere (a vanished pty's
    // number may go to any other program), and its pty end closes.
    void pull()
    {
        relinkCom1(config.path() + QStringLiteral("/unplugged-adapter"));
        unit.vanish();
    }

    FocuserSimulator unit;
    QTemporaryDir config;
    SerialCommPort* port = nullptr;
    std::unique_ptr<TestWindow> w;
};
} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void singleReading()
    {
        WindowOnUnit b;
        QCOMPARE(b.window().lblStat->text(), QStringLiteral("Status: Connected to COMM 1"));
        b.window().cmdReadFocus->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.window().txtFocusPosition->text(), UserNumber("12.34500"), kTimeout);
        QCOMPARE(b.window().lblStat->text(), QStringLiteral("Received: 12.345\r"));
        QCOMPARE(b.unit.received(), QByteArray("?\r"));
        QVERIFY(b.messages().isEmpty());
    }

    void replyInPiecesAndEchoedQuery()
    {
        WindowOnUnit b;
        // The second half comes after the reply window: this reading shows
        // the first half, the next parses the rest.
        b.unit.setPieceGap(600);
        b.window().cmdReadFocus->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.window().lblStat->text(), QStringLiteral("Received: 12."), kTimeout);
        QCOMPARE(b.window().txtFocusPosition->text(), QString());
        b.unit.setPieceGap(0);
        QTest::qWait(800);
        b.window().cmdReadFocus->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.window().lblStat->text(), QStringLiteral("Received: 345\r12.345\r"),
                                  kTimeout);
        QCOMPARE(b.window().txtFocusPosition->text(), UserNumber("345.00000"));

        b.unit.setEcho(true);
        b.window().cmdReadFocus->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.window().lblStat->text(), QStringLiteral("Received: ?\r12.345\r"),
                                  kTimeout);
        QCOMPARE(b.window().txtFocusPosition->text(), UserNumber("345.00000"));
    }

    void continuousReadingFollowsTheFocuser()
    {
        WindowOnUnit b;
        b.unit.setStep(0.001);
        b.window().txtPollTime->setText(QStringLiteral("200"));
        QStringList shown;
        QObject::connect(b.window().txtFocusPosition, &QLineEdit::textChanged,
                         [&](const QString& text) { shown.append(text); });
        b.window().cmdContinuous->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 4, kTimeout);
        b.window().cmdContinuous->click();
        // One reading per poll, none skipped or repeated.
        QCOMPARE(shown.mid(0, 4), (QStringList{UserNumber("12.34500"), UserNumber("12.34600"),
                                               UserNumber("12.34700"), UserNumber("12.34800")}));
        QVERIFY(b.messages().isEmpty());
    }

    void zeroMarkOffsetDisplayAndSetpoints()
    {
        WindowOnUnit b;
        ZelmarFocus& w = b.window();
        w.cmdReadFocus->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.txtFocusPosition->text(), UserNumber("12.34500"), kTimeout);
        w.cmdZero->click();
        w.cmdSet[2]->click();
        w.chkOffset->click();
        QCOMPARE(w.txtFocusPosition->text(), UserNumber("0.00000"));
        b.unit.setPosition(12.845);
        w.cmdReadFocus->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.txtFocusPosition->text(), UserNumber("0.50000"), kTimeout);
        QCOMPARE(BackColor(w.txtSetpoint[2]), kWindowBackground);
        b.unit.setPosition(12.345);
        w.cmdReadFocus->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.txtFocusPosition->text(), UserNumber("0.00000"), kTimeout);
        QCOMPARE(BackColor(w.txtSetpoint[2]), kSetpointGreen);
        w.chkOffset->click();
        QCOMPARE(w.txtFocusPosition->text(), UserNumber("12.34500"));
    }

    void unplugDuringPolling()
    {
        WindowOnUnit b;
        b.window().txtPollTime->setText(QStringLiteral("200"));
        b.window().cmdContinuous->click();
        QTRY_VERIFY_WITH_TIMEOUT(b.unit.queriesAnswered() >= 2, kTimeout);
        // The unit vanishes while a reply is awaited, so the reply tick meets the loss.
        b.unit.setReplyDelay(5000);
        QSignalSpy queries(&b.unit, &FocuserSimulator::queryReceived);
        QVERIFY(queries.wait(kTimeout));
        b.pull();
        // The layer notices at once and closes the port, ending Qt's error storm.
        QTRY_VERIFY_WITH_TIMEOUT(!b.port->portOpen(), kTimeout);
        // Whichever tick finds the loss first tells the user, once.
        QTRY_COMPARE_WITH_TIMEOUT(b.messages(), QStringList{"Port is disconnected"}, kTimeout);
        QTest::qWait(1000);
        QCOMPARE(b.messages().size(), 1);
        // Continuous reading pauses at the loss, whichever tick found it.
        QVERIFY(b.window().state().ContinuousMode);
        b.window().cmdContinuous->click();
        QCOMPARE(b.window().cmdContinuous->text(), QStringLiteral("Read Continuously"));
    }

    // The unit vanishes after a reading, while no reply is awaited: the next
    // poll finds the port gone.
    void unplugBetweenPolls()
    {
        WindowOnUnit b;
        ZelmarFocus& w = b.window();
        w.txtPollTime->setText(QStringLiteral("1000"));
        bool vanished = false;
        QObject::connect(w.txtFocusPosition, &QLineEdit::textChanged, [&] {
            if (!vanished) b.pull();
            vanished = true;
        });
        w.cmdContinuous->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.messages(), QStringList{"Port is disconnected"}, kTimeout);
        QVERIFY(!w.state().Connected);
        QCOMPARE(w.cmdConnect->text(), QStringLiteral("Connect"));
        // Paused until the device is back.
        QCOMPARE(w.cmdContinuous->text(), QStringLiteral("Stop"));
        QVERIFY(w.state().ContinuousMode);
        QVERIFY(!w.pollTimer.isTicking());
        QVERIFY(w.cmdReadFocus->isEnabled());
        QVERIFY(w.cmdContinuous->isEnabled());
        QVERIFY(w.stalePositionMarker().isStale());
        QCOMPARE(w.txtFocusPosition->text(), UserNumber("12.34500"));
        QTest::qWait(2500);
        QCOMPARE(b.messages().size(), 1);
    }

    // A unit that stays connected but brings no position: the number is
    // marked, silently, and the next position clears the mark.
    void unitThatStopsAnswering_data()
    {
        QTest::addColumn<bool>("garbage");
        QTest::newRow("silent") << false;
        QTest::newRow("garbage") << true;
    }
    void unitThatStopsAnswering()
    {
        QFETCH(bool, garbage);
        WindowOnUnit b;
        ZelmarFocus& w = b.window();
        w.txtPollTime->setText(QStringLiteral("400"));
        QElapsedTimer sinceReading;
        QObject::connect(w.txtFocusPosition, &QLineEdit::textChanged, [&] {
            sinceReading.start();
            if (garbage)
                b.unit.setGarbage("E\r");
            else
                b.unit.setReplyDelay(600000);
        });
        w.cmdContinuous->click();
        QTRY_VERIFY_WITH_TIMEOUT(sinceReading.isValid(), kTimeout);
        QVERIFY(!w.stalePositionMarker().isStale());
        QTRY_VERIFY_WITH_TIMEOUT(w.stalePositionMarker().isStale(), kTimeout);
        // Three poll times of 400 ms, and no sooner.
        QVERIFY2(sinceReading.elapsed() >= 1200, qPrintable(QString::number(sinceReading.elapsed())));
        QCOMPARE(w.txtFocusPosition->text(), UserNumber("12.34500"));
        QCOMPARE(w.cmdContinuous->text(), QStringLiteral("Stop"));
        QVERIFY(b.messages().isEmpty());

        QObject::disconnect(w.txtFocusPosition, nullptr, nullptr, nullptr);
        b.unit.setGarbage({});
        b.unit.setReplyDelay(0);
        b.unit.setPosition(13.5);
        QTRY_COMPARE_WITH_TIMEOUT(w.txtFocusPosition->text(), UserNumber("13.50000"), kTimeout);
        QVERIFY(!w.stalePositionMarker().isStale());
        w.cmdContinuous->click();
    }

    void unplugWhileAReplyIsAwaited()
    {
        WindowOnUnit b;
        b.unit.setReplyDelay(1000);
        b.window().cmdReadFocus->click();
        b.pull();
        QTRY_COMPARE_WITH_TIMEOUT(b.messages(), QStringList{"Port is disconnected"}, kTimeout);
        QVERIFY(!b.window().state().Connected);
        QCOMPARE(b.window().cmdConnect->text(), QStringLiteral("Connect"));
        QTest::qWait(500);
        QCOMPARE(b.messages().size(), 1);
        // Connecting again while the unit is gone is refused plainly.
        b.window().cmdConnect->click();
        QCOMPARE(b.messages().last(), QStringLiteral("Port not available"));
        QVERIFY(!b.window().state().Connected);
        // Plugged in again: the next connection reads as before.
        FocuserSimulator again;
        again.setPosition(7.5);
        b.relinkCom1(again.devicePath());
        b.window().cmdConnect->click();
        QVERIFY(b.window().state().Connected);
        b.window().cmdReadFocus->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.window().txtFocusPosition->text(), UserNumber("7.50000"), kTimeout);
        QCOMPARE(b.messages().size(), 2);
    }

    void floodStaysBounded()
    {
        WindowOnUnit b;
        b.unit.setFlooding(true);
        b.window().cmdReadFocus->click();
        QTRY_VERIFY_WITH_TIMEOUT(b.window().lblStat->text().contains(QStringLiteral("777")), kTimeout);
        b.unit.setFlooding(false);
        // What one read takes is bounded by the receive buffer.
        QVERIFY(b.window().lblStat->text().size() <= 10 + SerialCommPort::kReceiveBufferSize);
    }
};

QTEST_MAIN(EndToEndTest)
#include "test_end_to_end.moc"
