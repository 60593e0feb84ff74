// The real program killed with SIGKILL at random moments of its shut-down, a
// hundred times over: the settings file is always the old one or the new one,
// whole, and whatever a killed save leaves beside it (a lock, a temporary
// file) never keeps the next start from saving. The seed is printed;
// ZELMAR_SEED=<seed> replays a run.
#include "support/ProgramFiles.h"
#include "support/UserNumbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace {
constexpr int kKills = 100;
constexpr int kTimeout = 20000;

// The thirteen keys with a note of the given length: the file as a hand edit
// holds it, and as the program writes it back.
struct Contents {
    QByteArray asWritten;
    QByteArray asEdited;
};
Contents contentsFor(const QString& scratch, int round, int noteLength)
{
    const QString note = QStringLiteral("round %1 ").arg(round) + QString(noteLength, QChar('n'));
    const QList<std::pair<QString, QString>> keys{
        {"Port", "3"},
        {"PollTime", "250"},
        {"Setpoint1", UserNumber("12.34500")},
        {"Setpoint2", "Setpoint 2"},
        {"Setpoint3", UserNumber("-0.50000")},
        {"Setpoint4", "Setpoint 4"},
        {"Note1", note},
        {"Note2", "Note 2"},
        {"Note3", "Note 3"},
        {"Note4", "Note 4"},
        {"Offset", UserNumber("1.5")},
        {"DisplayOffset", "0"},
        {"NightVision", "0"},
    };
    QFile::remove(scratch);
    {
        QSettings settings(scratch, QSettings::IniFormat);
        for (const auto& [key, text] : keys)
            settings.setValue(QStringLiteral("User/") + key, text);
    }
    // A hand edit: a comment, and the last key left out, which the program
    // puts back at the end of its group, changing no other byte. No write of
    // the program's looks like the edit, so the old file is told from the new.
    const QByteArray written = readAll(scratch);
    const QByteArray lastLine = "Setpoint4=Setpoint 4\n";
    Contents contents;
    contents.asEdited = "; kept by hand, round " + QByteArray::number(round) + "\n";
    contents.asEdited += written.left(written.size() - lastLine.size());
    contents.asWritten = contents.asEdited + lastLine;
    return contents;
}
} // namespace

class KillLoopTest : public QObject {
    Q_OBJECT
private slots:
    void killDuringShutdown()
    {
        const unsigned seed = qEnvironmentVariableIsSet("ZELMAR_SEED")
                                  ? qEnvironmentVariable("ZELMAR_SEED").toUInt()
                                  : 20261216U;
        qInfo("kill loop: seed %u (replay with ZELMAR_SEED=%u)", seed, seed);
        std::mt19937 random(seed);
        const auto between = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };

        QTemporaryDir config;
        QTemporaryDir scratch;
        const QString folder = config.path() + QStringLiteral("/ZelmarFocus");
        const QString file = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/zelmarfocus");

        // Starts the program and ends it with SIGTERM; with killAfterUs >= 0,
        // SIGKILL follows that many microseconds later. Returns what it said;
        // shutDownUs takes the time from SIGTERM to its end.
        qint64 shutDownUs = 0;
        const auto run = [&](int killAfterUs) -> QByteArray {
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(program, {});
            if (!process.waitForStarted(kTimeout)) return "did not start";
            const qint64 pid = process.processId();
            QElapsedTimer started;
            started.start();
            while (!catchesTerm(pid) && started.elapsed() < kTimeout)
                QTest::qWait(5);
            QElapsedTimer shutDown;
            shutDown.start();
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            if (killAfterUs >= 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
            if (!process.waitForFinished(kTimeout)) {
                process.kill();
                process.waitForFinished();
                return "did not end";
            }
            shutDownUs = shutDown.nsecsElapsed() / 1000;
            return process.readAllStandardError();
        };

        // How long a whole shut-down takes on this machine now: the kills
        // land anywhere within it. That run also shows what a save writes.
        const Contents first = contentsFor(scratch.filePath("reference.conf"), -1, 256 * 1024);
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(first.asEdited);
        }
        QVERIFY(!run(-1).contains("could not be saved"));
        QVERIFY(readAll(file) == first.asWritten);
        const int shutDownTimeUs = int(std::min<qint64>(shutDownUs, 2000000));
        qInfo("kill loop: a shut-down took %d us", shutDownTimeUs);

        int keptOld = 0;
        int becameNew = 0;
        int leftBehind = 0;
        QElapsedTimer total;
        total.start();
        for (int round = 0; round < kKills; ++round) {
            const Contents contents =
                contentsFor(scratch.filePath("reference.conf"), round, between(0, 256 * 1024));
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(contents.asEdited);
            old.close();

            const int killAfterUs = between(0, shutDownTimeUs);
            run(killAfterUs);
            const QByteArray now = readAll(file);
            const QString where =
                QStringLiteral("round %1, SIGKILL %2 us after SIGTERM").arg(round).arg(killAfterUs);
            QVERIFY2(
                now == contents.asEdited || now == contents.asWritten,
                qPrintable(where +
                           QStringLiteral(": the file is neither old nor new (%1 bytes)").arg(now.size())));
            (now == contents.asEdited ? keptOld : becameNew) += 1;

            // A lock or a temporary file of the killed save: the next start
            // must save all the same, and without telling the user otherwise.
            const QStringList beside = QDir(folder)
                                           .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                                           .filter(QStringLiteral(".conf."));
            if (!beside.isEmpty()) {
                ++leftBehind;
                const Contents next = contentsFor(scratch.filePath("reference.conf"), round, 10);
                QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
                old.write(next.asEdited);
                old.close();
                QStringList left;
                for (const QString& name : beside)
                    left.append(name +
                                QStringLiteral(" (%1 bytes)").arg(QFileInfo(folder + '/' + name).size()));
                const QByteArray said = run(-1);
                QVERIFY2(said != "did not end",
                         qPrintable(where + QStringLiteral(": the next start did not end beside ") +
                                    left.join(' ')));
                QVERIFY2(!said.contains("could not be saved"),
                         qPrintable(where + QStringLiteral(", left ") + left.join(' ') + ": " + said));
                QVERIFY2(readAll(file) == next.asWritten,
                         qPrintable(where + QStringLiteral(": the next start did not save beside ") +
                                    left.join(' ')));
            }
        }
        qInfo("kill loop: %d kills in %.1f s: old file kept %d times, new file %d times; "
              "a lock or temporary file was left %d times",
              kKills, double(total.elapsed()) / 1000, keptOld, becameNew, leftBehind);
        // The loop must reach both sides of the save, or it shows nothing.
        QVERIFY(keptOld > 0);
        QVERIFY(becameNew > 0);
    }
};

QTEST_GUILESS_MAIN(KillLoopTest)
#include "test_kill_loop.moc"
