// The real program ends on SIGTERM, SIGINT and SIGHUP as on a click of its
// close button: shut-down runs and the user's settings survive.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
// The program has installed its own handler for the signal (bit signal-1 of SigCgt).
bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}
} // namespace

class ProgramSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void signalClosesTheWindowAndKeepsSettings_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("writable");
        for (const bool writable : {true, false}) {
            const char* store = writable ? "" : ", settings file is a folder";
            QTest::addRow("SIGTERM%s", store) << int(SIGTERM) << writable;
            QTest::addRow("SIGINT%s", store) << int(SIGINT) << writable;
            QTest::addRow("SIGHUP%s", store) << int(SIGHUP) << writable;
        }
    }
    // Where the settings cannot be written, no box may wait for a click that
    // never comes (a desktop logout would hang on it): the message is one line
    // on standard error and the program ends.
    void signalClosesTheWindowAndKeepsSettings()
    {
        QFETCH(int, signal);
        QFETCH(bool, writable);
        QTemporaryDir config;
        const QString file = config.path() + QStringLiteral("/ZelmarFocus/ZelmarFocus.conf");
        if (writable) {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue("User/Port", "3");
            settings.setValue("User/PollTime", "250");
            settings.setValue("User/Offset", "1.5");
            settings.setValue("User/Note1", "Saturn, first light");
        } else {
            QVERIFY(QDir().mkpath(file));
        }
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zelmarfocus"), {});
        QVERIFY(program.waitForStarted(20000));
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(program.processId(), signal), 20000);
        ::kill(static_cast<pid_t>(program.processId()), signal);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // Qt's platform plugin may add lines of its own; the program's start with its name.
        QByteArrayList said;
        for (const QByteArray& line : program.readAllStandardError().split('\n')) {
            if (line.startsWith("zelmarfocus:")) said.append(line);
        }
        if (!writable) {
            QCOMPARE(said,
                     (QByteArrayList{"zelmarfocus: The settings file " + file.toLocal8Bit() +
                                         " cannot be read (not a regular file); it will not be changed.",
                                     "zelmarfocus: Your settings could not be saved to " +
                                         file.toLocal8Bit() + "."}));
            QVERIFY(QFileInfo(file).isDir()); // left as it was
            return;
        }
        QVERIFY(said.isEmpty());
        QSettings settings(file, QSettings::IniFormat);
        QCOMPARE(settings.value("User/Port").toString(), QStringLiteral("3"));
        QCOMPARE(settings.value("User/PollTime").toString(), QStringLiteral("250"));
        QCOMPARE(settings.value("User/Offset").toString(), QStringLiteral("1.5"));
        QCOMPARE(settings.value("User/Note1").toString(), QStringLiteral("Saturn, first light"));
        QCOMPARE(settings.value("User/Setpoint4").toString(),
                 QStringLiteral("Setpoint 4")); // all thirteen written
    }

    void withoutADisplayItSaysSoInOneLine()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zelmarfocus"), {});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 1);
        const QByteArray said = program.readAllStandardError().trimmed();
        QVERIFY(said.contains("no display"));
        QVERIFY(!said.contains('\n'));
    }
};

QTEST_GUILESS_MAIN(ProgramSignalsTest)
#include "test_program_signals.moc"
