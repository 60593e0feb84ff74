// The real programs' command lines, as a shell user meets them: --help and
// --version answer without any display, and what they do not know is refused
// in one line with status 2. Without a display the readout program says so in
// one line of its own and ends with status 1, whatever platform Qt is told to
// use; where Qt was tried, its own reason follows that line.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// Runs a program of the build with no display at all, then the variables given.
Run runProgram(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    // A runtime folder of its own, with no compositor's socket in it.
    static QTemporaryDir runtime;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QString& assignment : environment) {
        if (assignment.startsWith(QLatin1Char('-')))
            env.remove(assignment.mid(1)); // "-NAME" unsets it
        else
            env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, arguments);
    Run run;
    if (!process.waitForFinished(30000)) return run;
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void answersAndRefusals_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("outStart"); // what standard output starts with
        QTest::addColumn<QByteArray>("errLine");  // the one line on standard error, or empty for none

        const QByteArray usage = "Usage: ";
        const QStringList none;
        const QStringList wayland{QStringLiteral("QT_QPA_PLATFORM=wayland")};
        for (const char* name : {"zelmarfocus", "focuser-sim"}) {
            const QString program = QString::fromLatin1(name);
            const QByteArray prefix = QByteArray(name) + ": ";
            const QByteArray tryHelp = " Try '" + QByteArray(name) + " --help'.";
            QTest::addRow("%s --help", name)
                << program << QStringList{"--help"} << none << 0 << usage << QByteArray();
            QTest::addRow("%s -h", name)
                << program << QStringList{"-h"} << none << 0 << usage << QByteArray();
            QTest::addRow("%s --help, Wayland named", name)
                << program << QStringList{"--help"} << wayland << 0 << usage << QByteArray();
            QTest::addRow("%s --version", name)
                << program << QStringList{"--version"} << none << 0
                << QByteArray(name == QByteArrayLiteral("zelmarfocus") ? "ZelmarFocus 1.0\n"
                                                                       : "focuser-sim 1.0\n")
                << QByteArray();
            QTest::addRow("%s --frobnicate", name)
                << program << QStringList{"--frobnicate"} << none << 2 << QByteArray()
                << prefix + "Unknown option 'frobnicate'." + tryHelp;
            QTest::addRow("%s -platform xcb", name)
                << program << QStringList{"-platform", "xcb"} << none << 2 << QByteArray()
                << prefix + "Unknown option 'platform'." + tryHelp;
            QTest::addRow("%s stray argument", name)
                << program << QStringList{"COM1"} << none << 2 << QByteArray()
                << prefix + "Unexpected argument 'COM1'." + tryHelp;
        }
        const QByteArray noDisplay =
            "zelmarfocus: no display found (no X display or Wayland compositor could be "
            "reached); start it on a desktop.";
        QTest::addRow("no platform named, no display")
            << "zelmarfocus" << none << none << 1 << QByteArray() << noDisplay;
        QTest::addRow("Wayland named, no compositor")
            << "zelmarfocus" << none << wayland << 1 << QByteArray() << noDisplay;
        // The Wayland library itself complains when it has no runtime folder to look in.
        QTest::addRow("Wayland named, no runtime folder")
            << "zelmarfocus" << none << QStringList{"QT_QPA_PLATFORM=wayland", "-XDG_RUNTIME_DIR"} << 1
            << QByteArray() << noDisplay;
        QTest::addRow("Wayland socket named that is not there")
            << "zelmarfocus" << none << QStringList{"WAYLAND_DISPLAY=wayland-zelmar-test"} << 1
            << QByteArray() << noDisplay;
        QTest::addRow("either named, neither there")
            << "zelmarfocus" << none << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} << 1 << QByteArray()
            << noDisplay;
    }
    void answersAndRefusals()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, outStart);
        QFETCH(QByteArray, errLine);

        const Run run = runProgram(program, arguments, environment);
        QCOMPARE(run.exitStatus, QProcess::NormalExit); // no abort, no core
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.startsWith(outStart), run.out.constData());
        if (outStart.isEmpty()) QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, errLine.isEmpty() ? QByteArray() : errLine + '\n');
    }

    // A display is named but Qt cannot start on it: our line, then Qt's own
    // reason, so that the user sees which display or plugin failed.
    void qtsReasonFollowsOurLine_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("X named, no X server") << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:97"}
                                              << QByteArray("could not connect to display :97");
        QTest::newRow("a platform Qt does not have")
            << QStringList{"QT_QPA_PLATFORM=zelmar-none"} << QByteArray("\"zelmar-none\"");
    }
    void qtsReasonFollowsOurLine()
    {
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, reason);
        const Run run = runProgram(QStringLiteral("zelmarfocus"), {}, environment);
        QCOMPARE(run.exitStatus, QProcess::NormalExit); // no abort, no core
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        const QByteArray ours = "zelmarfocus: no display found (no X display or Wayland compositor could be "
                                "reached); start it on a desktop.\n";
        QVERIFY2(run.err.startsWith(ours), run.err.constData());
        QVERIFY2(run.err.indexOf(reason, ours.size()) > 0, run.err.constData());
    }

    void helpNamesTheOptions()
    {
        const Run run = runProgram(QStringLiteral("zelmarfocus"), {QStringLiteral("--help")}, {});
        QVERIFY(run.out.contains("-h, --help"));
        QVERIFY(run.out.contains("-v, --version"));
        QVERIFY(run.out.contains("zelmarfocus(1)"));
        const Run sim = runProgram(QStringLiteral("focuser-sim"), {QStringLiteral("--help")}, {});
        for (const char* option : {"--position", "--step", "--delay", "--echo", "--link"})
            QVERIFY2(sim.out.contains(option), option);
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
