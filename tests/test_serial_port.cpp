// The serial layer on a real pseudo-terminal with the simulated readout unit.
#include "support/ComPortLink.h"
#include "support/NormalUser.h"
#include "support/TestWindow.h"

#include "FocuserSimulator.h"
#include "core/LineSettings.h"
#include "core/ParityMarkDecoder.h"
#include "core/PortMap.h"
#include "link/SerialCommPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

class SerialPortTest : public QObject {
    Q_OBJECT
private slots:
    void portMapFollowsLinksElseUsesTtyS()
    {
        QTemporaryDir config;
        QCOMPARE(DevicePathForPort(1, config.path()), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(DevicePathForPort(10, config.path()), QStringLiteral("/dev/ttyS9"));
        // A chain of links ends at the device, so one device has one lock.
        QTemporaryDir devices;
        QFile device(devices.path() + "/ttyUSB7");
        QVERIFY(device.open(QIODevice::WriteOnly));
        device.close();
        QVERIFY(QFile::link(device.fileName(), devices.path() + "/by-id-link"));
        QVERIFY(LinkComPort(config.path(), 2, devices.path() + "/by-id-link"));
        QCOMPARE(DevicePathForPort(2, config.path()), QFileInfo(device.fileName()).canonicalFilePath());
        // A dangling link is still the user's choice: opening it fails plainly.
        QVERIFY(LinkComPort(config.path(), 3, devices.path() + "/unplugged"));
        QVERIFY(DevicePathForPort(3, config.path()).endsWith("/ZelmarFocus/ports/COM3"));
    }

    // Every field of the parsed settings, written back in the text's own form.
    void lineSettings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("focuser") << "4800,E,7,2"
                                 << "4800,E,7,2";
        QTest::newRow("blanks and lower case") << " 9600 , n , 8 , 1 "
                                               << "9600,N,8,1";
        QTest::newRow("odd, one and a half stop bits") << "300,O,5,1.5"
                                                       << "300,O,5,1.5";
        QTest::newRow("mark") << "1200,M,6,2"
                              << "1200,M,6,2";
        QTest::newRow("space") << "2400,S,8,1"
                               << "2400,S,8,1";
        QTest::newRow("bad parity") << "4800,X,7,2"
                                    << "invalid";
        QTest::newRow("nine data bits") << "4800,E,9,2"
                                        << "invalid";
        QTest::newRow("three stop bits") << "4800,E,7,3"
                                         << "invalid";
        QTest::newRow("missing field") << "4800,E,7"
                                       << "invalid";
        QTest::newRow("no baud") << ",E,7,2"
                                 << "invalid";
        QTest::newRow("zero baud") << "0,E,7,2"
                                   << "invalid";
    }
    void lineSettings()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        const auto settings = ParseLineSettings(text);
        QString described = QStringLiteral("invalid");
        if (settings) {
            const char parity = "NEOMS"[static_cast<int>(settings->parity)];
            const char* stopBits[] = {"1", "1.5", "2"};
            described = QStringLiteral("%1,%2,%3,%4")
                            .arg(settings->baudRate)
                            .arg(QChar(parity))
                            .arg(settings->dataBits)
                            .arg(QLatin1String(stopBits[static_cast<int>(settings->stopBits)]));
        }
        QCOMPARE(described, parsed);
    }

    void parityMarks_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QList<QByteArray>{"12.345\r"} << QByteArray("12.345\r");
        QTest::newRow("damaged first character") << QList<QByteArray>{QByteArray("\xff\x00"
                                                                                 "1"
                                                                                 "2.345\r",
                                                                                 9)}
                                                 << QByteArray("?2.345\r");
        QTest::newRow("doubled FF") << QList<QByteArray>{"a\xff\xff"
                                                         "b"}
                                    << QByteArray("a\xff"
                                                  "b");
        QTest::newRow("mark split over reads")
            << QList<QByteArray>{"1\xff", QByteArray("\x00", 1), "x2"} << QByteArray("1?2");
        QTest::newRow("doubled FF split") << QList<QByteArray>{"\xff", "\xff"} << QByteArray("\xff");
    }
    void parityMarks()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, expected);
        ParityMarkDecoder decoder;
        QByteArray out;
        for (const QByteArray& chunk : chunks)
            out += decoder.decode(chunk);
        QCOMPARE(out, expected);
    }

    void connectsThroughAMappedPortAndTalksToTheUnit()
    {
        FocuserSimulator unit;
        QVERIFY(unit.isValid());
        TestWindow::Options options;
        QTemporaryDir config;
        options.commPort = std::make_unique<SerialCommPort>(config.path());
        TestWindow w(std::move(options));
        QVERIFY(LinkComPort(config.path(), 1, unit.devicePath()));

        w->cmdConnect_Click();
        QVERIFY2(w.messages->shown.isEmpty(), qPrintable(w.messages->shown.join(';')));
        QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Connected to COMM 1"));
        QVERIFY(w->cmdReadFocus->isEnabled());
        QVERIFY(w->cmdContinuous->isEnabled());

        w->cmdConnect_Click();
        QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Disconnected"));
        QVERIFY(w.messages->shown.isEmpty());
        // The port was really released: it opens again.
        w->cmdConnect_Click();
        QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Connected to COMM 1"));
    }

    // Root passes the claim a line keeps for one program: the same connect,
    // disconnect and connect, run by a user without privileges, shows that
    // closing the port ends the claim even while the unit keeps its end open.
    void connectsAgainAsANormalUser()
    {
        if (::geteuid() != 0) QSKIP("run as a normal user already: connectsThroughAMappedPort... shows it");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(::chown(QFile::encodeName(home.path()).constData(), kNormalUser, kNormalUser) == 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        const RunnableByNormalUser self(QCoreApplication::applicationFilePath());
        QProcess asUser;
        asUser.setProcessEnvironment(environment);
        asUser.setProcessChannelMode(QProcess::MergedChannels);
        asUser.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=%1").arg(kNormalUser),
                      QStringLiteral("--regid=%1").arg(kNormalUser), QStringLiteral("--clear-groups"),
                      self.path(), QStringLiteral("connectsThroughAMappedPortAndTalksToTheUnit")});
        QVERIFY(asUser.waitForFinished(60000));
        const QByteArray output = asUser.readAll();
        QVERIFY2(asUser.exitStatus() == QProcess::NormalExit && asUser.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : SerialPortTest::connectsThroughAMappedPortAndTalksToTheUnit()"),
                 output.constData());
    }

    void portWithoutDeviceIsNotAvailable()
    {
        QTemporaryDir config;
        QVERIFY(LinkComPort(config.path(), 1, config.path() + "/no-such-device"));
        TestWindow::Options options;
        options.commPort = std::make_unique<SerialCommPort>(config.path());
        TestWindow w(std::move(options));
        w->cmdConnect_Click();
        QCOMPARE(w.messages->shown, QStringList{"Port not available"});
        QVERIFY(!w->state().Connected);
        QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Not Connected"));
    }

    void serialLayerOnAPty()
    {
        FocuserSimulator unit;
        QTemporaryDir config;
        QVERIFY(LinkComPort(config.path(), 5, unit.devicePath()));
        SerialCommPort port(config.path());
        // Closed: modem lines do nothing, writing and reading fail.
        port.setDTREnable(true);
        QVERIFY_THROWS_EXCEPTION(CommPortError, port.setOutput("?\r"));
        QVERIFY_THROWS_EXCEPTION(CommPortError, port.input());
        QVERIFY_THROWS_EXCEPTION(CommPortError, port.setCommPort(0));
        QVERIFY_THROWS_EXCEPTION(CommPortError, port.setSettings("4800,E,7"));

        port.setCommPort(5);
        port.setSettings("4800,E,7,2");
        port.setPortOpen(true);
        QVERIFY(port.portOpen());
        QVERIFY_THROWS_EXCEPTION(CommPortError, port.setCommPort(6));
        QVERIFY_THROWS_EXCEPTION(CommPortError, port.setPortOpen(true));
        // A pseudo-terminal has no modem lines: DTR and RTS are no-ops, not failures.
        port.setDTREnable(false);
        port.setRTSEnable(true);

        QSignalSpy queries(&unit, &FocuserSimulator::queryReceived);
        port.setOutput("?\r");
        QVERIFY(queries.wait(5000));
        QString received;
        QTRY_VERIFY_WITH_TIMEOUT((received += port.input()).contains('\r'), 5000);
        QCOMPARE(received, QStringLiteral("12.345\r"));
        QCOMPARE(port.input(), QString()); // taken out of the buffer

        port.setPortOpen(false);
        QVERIFY(!port.portOpen());
        port.setPortOpen(false); // closing a closed port is harmless
    }

    // The reply window starts right after the query and must count from its
    // leaving: the bytes reach the far end with no pass of the event loop in
    // between. The blocking poll keeps the event loop from running.
    void queryLeavesBeforeSetOutputReturns()
    {
        const int unitEnd = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(unitEnd >= 0);
        const auto closeUnitEnd = qScopeGuard([unitEnd] { ::close(unitEnd); });
        QVERIFY(::grantpt(unitEnd) == 0 && ::unlockpt(unitEnd) == 0);
        QTemporaryDir config;
        QVERIFY(LinkComPort(config.path(), 1, QString::fromLocal8Bit(::ptsname(unitEnd))));
        SerialCommPort port(config.path());
        port.setCommPort(1);
        port.setSettings("4800,E,7,2");
        port.setPortOpen(true);

        port.setOutput("?\r");
        pollfd readable{unitEnd, POLLIN, 0};
        QCOMPARE(::poll(&readable, 1, 5000), 1);
        char bytes[16] = {};
        QCOMPARE(::read(unitEnd, bytes, sizeof bytes), ssize_t{2});
        QCOMPARE(QByteArray(bytes, 2), QByteArray("?\r"));
    }
};

QTEST_MAIN(SerialPortTest)
#include "test_serial_port.moc"
