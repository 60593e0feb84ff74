// Start-up restores the user's settings into the state and the controls;
// shut-down writes all thirteen keys back.
#include "support/ReadOnlyFolder.h"
#include "support/TestWindow.h"
#include "support/UserNumbers.h"
#include "support/WindowOnStore.h"

#include "app/ReadoutState.h"
#include "app/ShutdownSignals.h"
#include "core/SetpointCount.h"
#include "widgets/ControlValues.h"
#include "widgets/UpDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using Settings = QMap<QString, QString>;

namespace {
// Collects what the process writes to standard error meanwhile.
class StandardErrorCapture {
public:
    // From here until restore() runs, everything written to descriptor 2 lands in the temporary
    // file, including output that bypasses the C stream. The duplicate in m_saved keeps the real
    // standard error reachable for putting it back.
    StandardErrorCapture()
        : m_saved(::dup(STDERR_FILENO))
    {
        m_file.open();
        // Text still buffered from before the capture must go to the old target, or it would turn
        // up in the captured bytes.
        std::fflush(stderr);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Puts standard error back even when a test returns early on a failed check; after finish()
    // this does nothing.
    ~StandardErrorCapture() { restore(); }
    // Ends the capture and returns what was written, or an empty array if the file cannot be
    // opened again. Restoring comes first because it flushes the last buffered text into the file.
    QByteArray finish()
    {
        restore();
        // A second QFile opened by name starts reading at the beginning, whereas the captured
        // writes have moved the position that the duplicated descriptors share.
        QFile written(m_file.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    void restore()
    {
        // m_saved doubles as the flag for "still capturing": it is set to -1 below, so a second
        // call neither redirects again nor closes a descriptor number that may by then belong to
        // something else.
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    // Removed from disk together with this object, so the content has to be fetched with finish()
    // before that.
    QTemporaryFile m_file;
    int m_saved;
};

// Builds a window whose settings are already stored when it loads, as on a second run of the
// program. Keys left out of the map are missing from the store and so exercise the defaults.
TestWindow startWith(const Settings& settings)
{
    TestWindow::Options options;
    options.settings = settings;
    return TestWindow(std::move(options));
}

// The complete set that a close must write. A key added to the program's settings belongs here
// too, otherwise the loops over this list do not check it.
const QStringList kAllKeys = {"Port",      "PollTime",      "Setpoint1",  "Setpoint2", "Setpoint3",
                              "Setpoint4", "Note1",         "Note2",      "Note3",     "Note4",
                              "Offset",    "DisplayOffset", "NightVision"};
} // namespace

// QTest runs the private slots in the order of declaration and calls a slot ending in _data first
// to fill the rows for its namesake. Each test builds its own window or temporary folder, so none
// depends on what another one stored.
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
        // The array index is one less than the number in the caption: box 2 is "Setpoint 3", note
        // 3 is "Note 4".
        QCOMPARE(w->txtSetpoint[2]->text(), QStringLiteral("Setpoint 3"));
        QCOMPARE(w->txtNote[3]->text(), QStringLiteral("Note 4"));
        QCOMPARE(CheckBoxValue(w->chkOffset), 0);
        QCOMPARE(CheckBoxValue(w->chkNightVision), 0);
        QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Not Connected"));
        QVERIFY(!w->cmdReadFocus->isEnabled());
        QVERIFY(!w->cmdContinuous->isEnabled());
        QVERIFY(w.port->calls.isEmpty()); // start-up never touches the port
        // Loading only reads. The file must not appear until the close below, even though defaults
        // are already in use.
        QVERIFY(!QFile::exists(w.settingsFile()));

        // The close is what saves: the stored values are checked after it, without waiting for the
        // window to be destroyed.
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
        // Mixes values that are easily damaged on the way: a comma and an equals sign, which an
        // INI-style file gives a meaning, empty texts, which must not turn back into captions, and
        // a setpoint text that is no number.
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
        // QCOMPARE allows floats a small relative difference, but where 0.0F is expected only zero
        // passes.
        QCOMPARE(w->state().SetpointValue[0], 12.34567F);
        // "Setpoint 2" is a caption, not a number, so its value is 0 while the text itself is
        // kept. The empty fourth setpoint gives 0 in the same way.
        QCOMPARE(w->state().SetpointValue[1], 0.0F);
        QCOMPARE(w->state().SetpointValue[2], -0.5F);
        QCOMPARE(w->state().SetpointValue[3], 0.0F);
        QCOMPARE(w->txtSetpoint[3]->text(), QString());
        QCOMPARE(w->txtNote[1]->text(), QString()); // emptied by the user, not "Note 2"
        w->close();
        // Compares the stored texts, not the parsed numbers: "-0.50000" must not come back
        // shortened to "-0.5".
        for (const QString& key : kAllKeys)
            QCOMPARE(w.storedSetting(key), user.value(key));
    }

    // Each row stores only the keys it is about and lists the full expected outcome; the columns
    // it does not touch hold the defaults 1, 0, 1000, 0 and 0.
    void startupEdgeCases_data()
    {
        QTest::addColumn<Settings>("stored");
        QTest::addColumn<int>("portNumber");
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<int>("pollTime");
        QTest::addColumn<float>("zeroOffset");
        QTest::addColumn<int>("displayOffset");
        // Halves round to the even neighbour: 2.5 gives port 2 and 3.5 gives port 4. The list
        // starts at COM 1, so the index is the port less one, here 1 and then 3.
        QTest::newRow("port 2.5 to even")
            << Settings{{"Port", UserNumber("2.5")}} << 2 << 1 << 1000 << 0.0F << 0;
        QTest::newRow("port 3.5 to even")
            << Settings{{"Port", UserNumber("3.5")}} << 4 << 3 << 1000 << 0.0F << 0;
        // A number that fits 16 bits is kept even when the list has no such port; the list then
        // shows no selection, index -1.
        QTest::newRow("port 11 kept, no entry") << Settings{{"Port", "11"}} << 11 << -1 << 1000 << 0.0F << 0;
        QTest::newRow("port 0 kept, no entry") << Settings{{"Port", "0"}} << 0 << -1 << 1000 << 0.0F << 0;
        // The lowest value that 16 bits can hold is still accepted as it stands.
        QTest::newRow("port -32768") << Settings{{"Port", "-32768"}} << -32768 << -1 << 1000 << 0.0F << 0;
        QTest::newRow("port COM2") << Settings{{"Port", "COM2"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("port empty") << Settings{{"Port", ""}} << 1 << 0 << 1000 << 0.0F << 0;
        // Too large for 16 bits, so the default 1 applies. Plain wrapping would have given 40000 -
        // 65536 = -25536.
        QTest::newRow("port beyond 32767") << Settings{{"Port", "40000"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("poll time fast") << Settings{{"PollTime", "fast"}} << 1 << 0 << 1000 << 0.0F << 0;
        // The stored poll time is taken over unchanged, not raised to the spinner's lower limit.
        QTest::newRow("poll time outside spinner")
            << Settings{{"PollTime", "50"}} << 1 << 0 << 50 << 0.0F << 0;
        QTest::newRow("offset abc") << Settings{{"Offset", "abc"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("offset 2.5") << Settings{{"Offset", UserNumber("2.5")}} << 1 << 0 << 1000 << 2.5F << 0;
        // A float ends near 3.4E+38, so 1E+39 must read as 0 and not as infinity.
        QTest::newRow("offset beyond single range")
            << Settings{{"Offset", UserNumber("1E+39")}} << 1 << 0 << 1000 << 0.0F << 0;
        // A check box knows 0, 1 and 2 (grayed). Other numbers, such as 7 and -1, leave it
        // unchecked and are not clamped to the nearest state.
        QTest::newRow("display offset 7") << Settings{{"DisplayOffset", "7"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("display offset -1")
            << Settings{{"DisplayOffset", "-1"}} << 1 << 0 << 1000 << 0.0F << 0;
        QTest::newRow("display offset 2 grayed")
            << Settings{{"DisplayOffset", "2"}} << 1 << 0 << 1000 << 0.0F << 2;
        // With several bad values at once, each key falls back by itself and one failure does not
        // stop the loading of the rest.
        QTest::newRow("all garbage") << Settings{{"Port", "x"},
                                                 {"PollTime", "y"},
                                                 {"Offset", "z"},
                                                 {"DisplayOffset", "q"},
                                                 {"NightVision", "w"}}
                                     << 1 << 0 << 1000 << 0.0F << 0;
    }
    void startupEdgeCases()
    {
        // The Settings alias is needed here: QFETCH is a macro, and the comma inside QMap<QString,
        // QString> would split its argument.
        QFETCH(Settings, stored);
        QFETCH(int, portNumber);
        QFETCH(int, listIndex);
        QFETCH(int, pollTime);
        QFETCH(float, zeroOffset);
        QFETCH(int, displayOffset);
        TestWindow w = startWith(stored);
        // The column is an int, while QCOMPARE wants the same type on both sides, hence the cast;
        // the expected ports all fit into 16 bits.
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
        // No reading has arrived, so the position is 0 and the box shows 0 - 1.5 = -1.5 with five
        // decimals.
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("-1.50000"));
    }

    void garbageSettingsFileReadsAsDefaults()
    {
        TestWindow::Options options;
        // Keeps the window from loading by itself, so that the damaged file can be put in place
        // before Load() is called by hand.
        options.load = false;
        TestWindow w(std::move(options));
        // Opening a file for writing does not create its folder.
        QDir().mkpath(QFileInfo(w.settingsFile()).absolutePath());
        QFile file(w.settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        static const char garbage[] = "\x00\xff[[[User\n=\n@Variant(garbage\nPort";
        // The length is given explicitly because the data begins with a zero byte, where a C
        // string would end. The - 1 leaves out the terminator that the compiler adds.
        file.write(garbage, sizeof garbage - 1);
        // Closing pushes QFile's buffer to disk; before that Load() might find an empty file.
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
        // Sets the position directly instead of simulating a reading; the zero click then makes
        // 2.25 the offset that is stored.
        w->state().FocusPosition = 2.25F;
        w->cmdZero_Click();
        w->txtNote[0]->setText(QString());
        w->close();
        QCOMPARE(w.storedSetting("Port"), QStringLiteral("4"));
        QCOMPARE(w.storedSetting("PollTime"), QStringLiteral("500"));
        QCOMPARE(w.storedSetting("Offset"), UserNumber("2.25"));
        QCOMPARE(w.storedSetting("NightVision"), QStringLiteral("0"));
        // Checked apart from the value, since an empty text alone would not tell a stored empty
        // note from a missing key. A missing key would bring back "Note 1" at the next start.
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
        // Forgets the calls made by connecting and polling, so that the check after the close sees
        // only what the shut-down itself does.
        w.port->calls.clear();
        w->close();
        QVERIFY(!w->isVisible());
        QVERIFY(w.port->calls.isEmpty()); // no disconnect steps at shut-down
        for (const QString& key : kAllKeys)
            QVERIFY2(w.hasStoredSetting(key), qPrintable(key));
    }

    // Only a write that failed is reported, and then the old file is left as
    // it was. A line that reading could not parse is no failure of the write.
    void settingsFileAtShutdown_data()
    {
        QTest::addColumn<QByteArray>("before"); // the file's content at start; empty: no file
        QTest::addColumn<QString>("blocker");   // what stands in the way of writing, if anything
        QTest::addColumn<QString>("port");      // "Port" after a good write
        QByteArray garbage(64 * 1024, '\0');
        // A fixed seed gives the same bytes on every run, so a failure can be repeated. The
        // unsigned arithmetic wraps at 2^32 by definition.
        quint32 seed = 12345;
        for (char& byte : garbage) {
            seed = seed * 1103515245U + 12345U;
            // Takes the top byte, because the low bits of such a generator repeat after short
            // periods. The first step turns 12345 into 3554416254, whose top byte is 211.
            byte = static_cast<char>(seed >> 24);
        }
        QTest::newRow("comment line above Port") << QByteArray("[User]\n# my focuser\nPort=3\n") << ""
                                                 << "3";
        QTest::newRow("64 KiB of garbage") << garbage << ""
                                           << "1";
        // Rows with a blocker leave "port" empty, because the test returns before it looks at that
        // column.
        QTest::newRow("settings file is a folder") << QByteArray() << "file is a folder"
                                                   << "";
        QTest::newRow("settings folder is a file") << QByteArray() << "folder is a file"
                                                   << "";
        // The only row with both earlier content and a blocker, so it is the one that shows the
        // old file surviving a failed write.
        QTest::newRow("read-only settings folder")
            << QByteArray("[User]\nPort=3\nNote1=kept\n") << "read-only folder"
            << "";
    }
    void settingsFileAtShutdown()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, blocker);
        QFETCH(QString, port);
        // Declared before the window, so it is destroyed after it and the folder outlasts
        // everything that uses it.
        QTemporaryDir config;
        const QString folder = config.path() + QStringLiteral("/ZelmarFocus");
        const QString settingsFile = folder + QStringLiteral("/ZelmarFocus.conf");
        // An ordinary file takes the folder's name, so no settings file can be created beneath it.
        if (blocker == "folder is a file") {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(folder));
        }
        if (!before.isEmpty()) {
            QFile file(settingsFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        // A directory under the settings file's own name cannot be opened for writing as a file.
        if (blocker == "file is a folder") QVERIFY(QDir().mkpath(settingsFile));
        // Comes after the old content was written, which a read-only folder would have prevented.
        // Root ignores the permission bits, so the failure cannot be provoked there and the row is
        // skipped.
        if (blocker == "read-only folder" && !MakeReadOnly(folder))
            QSKIP("this user writes into read-only folders (root)");
        auto recorder = std::make_unique<RecordingMessageBox>();
        // The window takes over the recorder below, so this plain pointer is fetched first and may
        // be used only while the window lives.
        const RecordingMessageBox* messages = recorder.get();
        const auto window = WindowOnStore(config.path(), std::move(recorder));
        window->Load();
        window->close();
        // Gives the owner the write permission back, without which the temporary folder could not
        // be emptied and removed at the end.
        if (blocker == "read-only folder")
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        if (!blocker.isEmpty()) {
            // Comparing the whole list also proves that the failure is reported once and not once
            // per key.
            QCOMPARE(
                messages->shown,
                QStringList{QStringLiteral("Your settings could not be saved to %1.").arg(settingsFile)});
            // The obstacle must still be what it was: a failed save may not delete or replace it
            // to make room.
            if (blocker == "file is a folder") QVERIFY(QFileInfo(settingsFile).isDir());
            if (blocker == "folder is a file") QVERIFY(QFileInfo(folder).isFile());
            if (!before.isEmpty()) {
                QFile file(settingsFile);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), before);
            }
            return;
        }
        QCOMPARE(messages->shown, QStringList());
        // Every key is there, and what could be read kept its value; the
        // bytes around them (garbage included) are the user's and stay.
        UserSettingsStore stored(config.path(), QStringLiteral("ZelmarFocus"));
        // Handed to read() as the fallback, so getting it back means the key is missing. The
        // control character keeps it apart from anything stored here, an empty text included.
        const QString absent = QStringLiteral("\u0001absent");
        for (const QString& key : kAllKeys)
            QVERIFY2(stored.read("ZelmarFocus", "User", key, absent) != absent, qPrintable(key));
        QCOMPARE(stored.read("ZelmarFocus", "User", "Port", absent), port);
        QCOMPARE(stored.read("ZelmarFocus", "User", "Note4", absent), QStringLiteral("Note 4"));
        if (!before.isEmpty()) {
            QFile file(settingsFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Everything ahead of the Port line must be unchanged. In the comment row that is the
            // first 20 bytes, the section header and the user's comment.
            QVERIFY(file.readAll().startsWith(before.left(before.indexOf("Port="))));
        }
        // And the next exit has nothing to report either.
        UserSettingsStore next(config.path(), QStringLiteral("ZelmarFocus"));
        next.write(QStringLiteral("ZelmarFocus"), QStringLiteral("User"), QStringLiteral("Port"), port);
        QVERIFY(next.flush());
    }

    // A run that ends in the offset display comes back with the same setpoint
    // values, the same texts against the zero mark, and the box still checked.
    void offsetDisplayRunComesBackTheSame()
    {
        TestWindow w;
        w->cmdConnect_Click();
        // One complete reading without hardware: the click asks for it, the reply is laid in the
        // port's input, and the timer slot is called directly to pick it up, so no real time
        // passes.
        const auto read = [&](const QString& text) {
            w->cmdReadFocus_Click();
            w.port->pendingInput = text;
            w->replyTimer_Tick();
        };
        read("10.12345\r");
        w->cmdZero_Click();
        read("12.5\r");
        w->cmdSet_Click(0);
        read("-3.25\r");
        w->cmdSet_Click(2);
        w->chkOffset->setChecked(true);
        // A copy, not a reference, because it is compared with later windows after this one has
        // closed.
        const ReadoutState before = w->state();
        QStringList texts;
        for (QLineEdit* box : w->txtSetpoint)
            texts.append(box->text());
        // The zero mark is 10.12345, so 12.5 shows as 2.37655 and -3.25 as -13.37345; the two rows
        // never set hold 0 and show -10.12345. The extra parentheses keep the commas in the list
        // from splitting the macro's arguments.
        QCOMPARE(texts, (QStringList{UserNumber("2.37655"), UserNumber("-10.12345"), UserNumber("-13.37345"),
                                     UserNumber("-10.12345")}));
        w->close();

        auto next = w.restart();
        QCOMPARE(CheckBoxValue(next->chkOffset), 1);
        QCOMPARE(next->state().ZeroOffset, before.ZeroOffset);
        // The texts on show are relative to the zero mark, yet the values must come back absolute:
        // 2.37655 + 10.12345 = 12.5. Applying the mark twice, or not at all, would shift them at
        // each restart.
        QCOMPARE(next->state().SetpointValue, before.SetpointValue);
        for (int row = 0; row < kSetpointCount; ++row)
            QCOMPARE(next->txtSetpoint[row]->text(), texts[row]);
        // And once more, to show the state is stable over many runs.
        next->close();
        auto third = w.restart();
        QCOMPARE(third->state().SetpointValue, before.SetpointValue);
        // Without the offset the absolute values appear. Row 1 was never set and now shows its
        // value 0, not the caption it had at first.
        third->chkOffset->setChecked(false);
        QCOMPARE(third->txtSetpoint[0]->text(), UserNumber("12.50000"));
        QCOMPARE(third->txtSetpoint[1]->text(), UserNumber("0.00000"));
    }

    void terminationSignalClosesTheWindowAndSavesSettings_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationSignalClosesTheWindowAndSavesSettings()
    {
        QFETCH(int, signal);
        TestWindow w = startWith(
            {{"Port", "3"}, {"PollTime", "250"}, {"Offset", UserNumber("1.5")}, {"Note2", "my own note"}});
        new ShutdownSignals(w.window.get());
        // The window has to be visible first, or the wait for it to disappear would succeed at
        // once without any signal.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        ::raise(signal);
        // Keeps the event loop running for up to ten seconds, since the window may close only
        // after raise() has returned.
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
        QCOMPARE(w.storedSetting("Port"), QStringLiteral("3"));
        QCOMPARE(w.storedSetting("PollTime"), QStringLiteral("250"));
        QCOMPARE(w.storedSetting("Offset"), UserNumber("1.5"));
        QCOMPARE(w.storedSetting("Note2"), QStringLiteral("my own note"));
    }

    // The user closed the window, the settings could not be written and the
    // real box waits for a click; a signal then (a desktop logout) must still
    // end the program, and the unread message goes to standard error.
    void signalWhileTheBoxIsOpenEndsTheProgram()
    {
        QTemporaryDir config;
        const QString file = config.path() + QStringLiteral("/ZelmarFocus/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(file));                             // cannot be written
        const auto owner = WindowOnStore(config.path(), nullptr); // with the real message box
        ZelmarFocus& window = *owner;
        new ShutdownSignals(&window);
        window.Load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString boxText;
        bool leftOpen = false;
        QTimer watcher;
        // close() does not return while the box is open, so the signal has to come from a timer
        // that fires inside the box's own event loop. The watcher is declared after the variables
        // its lambda refers to and is therefore destroyed before them.
        connect(&watcher, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // boxText also marks that the signal has been sent: later ticks find it filled and do
            // not raise a second one.
            if (box && boxText.isEmpty()) {
                boxText = box->text();
                ::raise(SIGTERM);
            }
        });
        watcher.start(20);
        // Ends a run in which the signal left the box open, so that the test fails instead of hanging.
        QTimer::singleShot(30000, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                // Records that the box had to be closed from here, which would otherwise look the
                // same as a box ended by the signal.
                leftOpen = true;
                box->close();
            }
        });
        // Starts right before the close and ends right after it, so that QTest's own output about
        // the checks below is not swallowed.
        StandardErrorCapture stderrCapture;
        window.close();
        const QByteArray said = stderrCapture.finish();

        QCOMPARE(boxText, QStringLiteral("Your settings could not be saved to %1.").arg(file));
        QVERIFY(!leftOpen);
        QVERIFY(!window.isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The box text must appear as one full line with the program's prefix, in the local 8-bit
        // encoding. If it does not, the captured output is printed as the failure message.
        QVERIFY2(said.contains("zelmarfocus: " + boxText.toLocal8Bit() + "\n"), said.constData());
        QVERIFY(QFileInfo(file).isDir());
    }
};

// Supplies main() with the application object that the widgets need. The .moc include follows
// because the Q_OBJECT class is defined in a source file, and its generated code must see the
// class.
QTEST_MAIN(StartupShutdownTest)
#include "test_startup_shutdown.moc"
