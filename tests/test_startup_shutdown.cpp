// Start-up restores the user's settings into the state and the controls;
// shut-down writes all thirteen keys back.
#include "support/TestWindow.h"
#include "support/UserNumbers.h"

#include "app/ReadoutState.h"
#include "app/ShutdownSignals.h"
#include "platform/ControlValues.h"
#include "platform/UpDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>

using Settings = QMap<QString, QString>;

namespace {
TestWindow startWith(const Settings& settings)
{
    TestWindow::Options options;
    options.settings = settings;
    return TestWindow(std::move(options));
}

const QStringList kAllKeys = {"Port",      "PollTime",      "Setpoint1",  "Setpoint2", "Setpoint3",
                              "Setpoint4", "Note1",         "Note2",      "Note3",     "Note4",
                              "Offset",    "DisplayOffset", "NightVision"};
} // namespace

class StartupShutdownTest : public QObject {
    Q_OBJECT
private slots:
    void firstRunShowsDefaultsAndWritesThemAtClose()
    {
        TestWindow w;
        const ReadoutState& s = w->state();
        QCOMPARE(s.Connected, false);
        QCOMPARE(s.PortNumber, int16_t(1));
        QCOMPARE(s.PollTime, int16_t(1000));
        QCOMPARE(s.ContinuousMode, false);
        QCOMPARE(s.ZeroOffset, 0.0F);
        QCOMPARE(s.FocusPosition, 0.0F);
        for (float value : s.SetpointValue)
            QCOMPARE(value, 0.0F);
        QCOMPARE(w->cboPort->currentText(), QStringLiteral("COM 1"));
        QCOMPARE(w->txtPollTime->text(), QStringLiteral("1000"));
        QCOMPARE(w->txtSetpoint[2]->text(), QStringLiteral("Setpoint 3"));
        QCOMPARE(w->txtNote[3]->text(), QStringLiteral("Note 4"));
        QCOMPARE(CheckBoxValue(w->chkOffset), 0);
        QCOMPARE(CheckBoxValue(w->chkNightVision), 0);
        QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Not Connected"));
        QVERIFY(!w->cmdReadFocus->isEnabled());
        QVERIFY(!w->cmdContinuous->isEnabled());
        QVERIFY(w.port->calls.isEmpty()); // start-up never touches the port
        QVERIFY(!QFile::exists(w.settingsFile()));

        w->close();
        const Settings expected = {{"Port", "1"},
                                   {"PollTime", "1000"},
                                   {"Setpoint1", "Setpoint 1"},
                                   {"Setpoint2", "Setpoint 2"},
                                   {"Setpoint3", "Setpoint 3"},
                                   {"Setpoint4", "Setpoint 4"},
                                   {"Note1", "Note 1"},
                                   {"Note2", "Note 2"},
                                   {"Note3", "Note 3"},
                                   {"Note4", "Note 4"},
                                   {"Offset", "0"},
                                   {"DisplayOffset", "0"},
                                   {"NightVision", "0"}};
        for (const QString& key : kAllKeys)
            QCOMPARE(w.storedSetting(key), expected.value(key));
        QVERIFY(w.messages->shown.isEmpty());
    }

    void userSettingsComeBackUnchanged()
    {
        const Settings user = {{"Port", "3"},
                               {"PollTime", "250"},
                               {"Setpoint1", UserNumber("12.34567")},
                               {"Setpoint2", "Setpoint 2"},
                               {"Setpoint3", UserNumber("-0.50000")},
                               {"Setpoint4", ""},
                               {"Note1", "Moon, 2x barlow"},
                               {"Note2", ""},
                               {"Note3", "Jupiter = sharp"},
                               {"Note4", "Note 4"},
                               {"Offset", UserNumber("1.5")},
                               {"DisplayOffset", "0"},
                               {"NightVision", "0"}};
        TestWindow w = startWith(user);
        QCOMPARE(w->state().PortNumber, int16_t(3));
        QCOMPARE(w->cboPort->currentText(), QStringLiteral("COM 3"));
        QCOMPARE(w->state().PollTime, int16_t(250));
        QCOMPARE(w->txtPollTime->text(), QStringLiteral("250"));
        QCOMPARE(w->state().ZeroOffset, 1.5F);
        QCOMPARE(w->state().SetpointValue[0], 12.34567F);
        QCOMPARE(w->state().SetpointValue[1], 0.0F);
        QCOMPARE(w->state().SetpointValue[2], -0.5F);
        QCOMPARE(w->state().SetpointValue[3], 0.0F);
        QCOMPARE(w->txtSetpoint[3]->text(), QString());
        QCOMPARE(w->txtNote[1]->text(), QString()); // emptied by the user, not "Note 2"
        w->close();
        for (const QString& key : kAllKeys)
            QCOMPARE(w.storedSetting(key), user.value(key));
    }

    void startupEdgeCases_data()
    {
        QTest::addColumn<Settings>("stored");
        QTest::addColumn<int>("portNumber");
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<int>("pollTime");
        QTest::addColumn<float>("zeroOffset");
        QTest::addColumn<int>("displayOffset");
        QTest::newRow("port 2.5 to even")
            << Settings{{"Port", UserNumber("2.5")}} << 2 << 1 << 1000 << 0.0F << 0;
        QTest::newRow("port 3.5 to even")
            << Settings{{"Port", UserNumber("3.5")}} << 4 << 3 << 1000 << 0.0F << 0;
        QTest::newRow("port 11 kept, no entry") << Settings{{"Port", "11"}} << 11 << -1 << 1000 << 0.0F << 0;
        QTest::newRow("port 0 kept, no entry") << Settings{{"Port", "0"}} << 0 << -1 << 1000 << 0.0F << 0;
        QTest::newRow("port -32768") << Settings{{"Port", "-32768"}} << -32768 << -1 << 1000 << 0.0F << 0;
        QTest::newRow("port COM2") << Settings{{"Port", "COM2"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("port empty") << Settings{{"Port", ""}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("port beyond 32767") << Settings{{"Port", "40000"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("poll time fast") << Settings{{"PollTime", "fast"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("poll time outside spinner")
            << Settings{{"PollTime", "50"}} << 1 << 0 << 50 << 0.0F << 0;
        QTest::newRow("offset abc") << Settings{{"Offset", "abc"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("display offset 7") << Settings{{"DisplayOffset", "7"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("display offset -1")
            << Settings{{"DisplayOffset", "-1"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("display offset 2 grayed")
            << Settings{{"DisplayOffset", "2"}} << 1 << 0 << 1000 << 0.0F << 2;
        QTest::newRow("all garbage") << Settings{{"Port", "x"},
                                                 {"PollTime", "y"},
                                                 {"Offset", "z"},
                                                 {"DisplayOffset", "q"},
                                                 {"NightVision", "w"}}
                                     << 1 << 0 << 1000 << 0.0F << 0;
    }
    void startupEdgeCases()
    {
        QFETCH(Settings, stored);
        QFETCH(int, portNumber);
        QFETCH(int, listIndex);
        QFETCH(int, pollTime);
        QFETCH(float, zeroOffset);
        QFETCH(int, displayOffset);
        TestWindow w = startWith(stored);
        QCOMPARE(w->state().PortNumber, int16_t(portNumber));
        QCOMPARE(w->cboPort->currentIndex(), listIndex);
        QCOMPARE(w->state().PollTime, int16_t(pollTime));
        QCOMPARE(w->txtPollTime->text(), QString::number(pollTime));
        QCOMPARE(w->state().ZeroOffset, zeroOffset);
        QCOMPARE(CheckBoxValue(w->chkOffset), displayOffset);
    }

    void displayOffsetShowsNegatedZeroMarkBeforeFirstReading()
    {
        TestWindow w = startWith({{"DisplayOffset", "1"}, {"Offset", UserNumber("1.5")}});
        QCOMPARE(CheckBoxValue(w->chkOffset), 1);
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("-1.50000"));
    }

    void garbageSettingsFileReadsAsDefaults()
    {
        TestWindow::Options options;
        options.load = false;
        TestWindow w(std::move(options));
        QDir().mkpath(QFileInfo(w.settingsFile()).absolutePath());
        QFile file(w.settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        static const char garbage[] = "\x00\xff[[[User\n=\n@Variant(garbage\nPort";
        file.write(garbage, sizeof garbage - 1);
        file.close();
        w->Load();
        QCOMPARE(w->state().PortNumber, int16_t(1));
        QCOMPARE(w->state().PollTime, int16_t(1000));
        QCOMPARE(w->txtNote[0]->text(), QStringLiteral("Note 1"));
    }

    void shutdownWritesWhatTheUserChanged()
    {
        TestWindow w;
        w->cboPort->setCurrentIndex(3);
        w->txtPollTime->setText(QStringLiteral("500"));
        w->state().FocusPosition = 2.25F;
        w->cmdZero_Click();
        w->txtNote[0]->setText(QString());
        w->close();
        QCOMPARE(w.storedSetting("Port"), QStringLiteral("4"));
        QCOMPARE(w.storedSetting("PollTime"), QStringLiteral("500"));
        QCOMPARE(w.storedSetting("Offset"), UserNumber("2.25"));
        QCOMPARE(w.storedSetting("NightVision"), QStringLiteral("0"));
        QVERIFY(w.hasStoredSetting("Note1"));
        QCOMPARE(w.storedSetting("Note1"), QString());
        auto next = w.restart();
        QCOMPARE(next->txtNote[0]->text(), QString());
        QCOMPARE(next->cboPort->currentText(), QStringLiteral("COM 4"));
    }

    void closingWhileConnectedAndPollingWritesEverythingAndLeavesThePort()
    {
        TestWindow w;
        w->cmdConnect_Click();
        w->cmdContinuous_Click();
        w.port->calls.clear();
        w->close();
        QVERIFY(!w->isVisible());
        QVERIFY(w.port->calls.isEmpty()); // no disconnect steps at shut-down
        for (const QString& key : kAllKeys)
            QVERIFY2(w.hasStoredSetting(key), qPrintable(key));
    }

    void storeThatCannotBeWrittenIsReportedOnce()
    {
        TestWindow w;
        // A file where the settings folder should be: nothing can be written there.
        QFile blocker(w.configFolder() + QStringLiteral("/ZelmarFocus"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        w->close();
        QCOMPARE(w.messages->shown.size(), 1);
        QVERIFY(w.messages->shown.first().contains(w.settingsFile()));
    }

    // A run that ends in the offset display comes back with the same setpoint
    // values, the same texts against the zero mark, and the box still checked.
    void offsetDisplayRunComesBackTheSame()
    {
        TestWindow w;
        w->cmdConnect_Click();
        const auto read = [&](const QString& text) {
            w->cmdReadFocus_Click();
            w.port->pendingInput = text;
            w->Timer1_Timer();
        };
        read("10.12345\r");
        w->cmdZero_Click();
        read("12.5\r");
        w->cmdSet_Click(0);
        read("-3.25\r");
        w->cmdSet_Click(2);
        w->chkOffset->setChecked(true);
        const ReadoutState before = w->state();
        QStringList texts;
        for (QLineEdit* box : w->txtSetpoint)
            texts.append(box->text());
        QCOMPARE(texts, (QStringList{UserNumber("2.37655"), UserNumber("-10.12345"), UserNumber("-13.37345"),
                                     UserNumber("-10.12345")}));
        w->close();

        auto next = w.restart();
        QCOMPARE(CheckBoxValue(next->chkOffset), 1);
        QCOMPARE(next->state().ZeroOffset, before.ZeroOffset);
        QCOMPARE(next->state().SetpointValue, before.SetpointValue);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(next->txtSetpoint[row]->text(), texts[row]);
        // And once more, to show the state is stable over many runs.
        next->close();
        auto third = w.restart();
        QCOMPARE(third->state().SetpointValue, before.SetpointValue);
        third->chkOffset->setChecked(false);
        QCOMPARE(third->txtSetpoint[0]->text(), UserNumber("12.50000"));
        QCOMPARE(third->txtSetpoint[1]->text(), UserNumber("0.00000"));
    }

    void terminationSignalClosesTheWindowAndSavesSettings()
    {
        TestWindow w = startWith(
            {{"Port", "3"}, {"PollTime", "250"}, {"Offset", UserNumber("1.5")}, {"Note2", "my own note"}});
        new ShutdownSignals(w.window.get());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        for (int signal : {SIGTERM})
            ::raise(signal);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
        QCOMPARE(w.storedSetting("Port"), QStringLiteral("3"));
        QCOMPARE(w.storedSetting("PollTime"), QStringLiteral("250"));
        QCOMPARE(w.storedSetting("Offset"), UserNumber("1.5"));
        QCOMPARE(w.storedSetting("Note2"), QStringLiteral("my own note"));
    }
};

QTEST_MAIN(StartupShutdownTest)
#include "test_startup_shutdown.moc"
