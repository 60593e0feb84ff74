// The real program against what a hostile world does to its settings: a
// nearly full disk, a settings path linked to a device, a FIFO in place of
// the file, and a second start with the same settings while one runs.
#include "support/NormalUser.h"
#include "support/ProgramFiles.h"
#include "support/SmallDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
constexpr int kTimeout = 20000;

QByteArray settingsWith(const QString& scratch, const QString& note)
{
    {
        QSettings settings(scratch, QSettings::IniFormat);
        settings.setValue("User/Port", "3");
        settings.setValue("User/PollTime", "250");
        settings.setValue("User/Note1", note);
    }
    return readAll(scratch);
}

// The program's own lines on standard error (Qt's platform plugin may add others).
QByteArrayList said(QProcess& program)
{
    QByteArrayList lines;
    for (const QByteArray& line : program.readAllStandardError().split('\n')) {
        if (line.startsWith("zelmarfocus:")) lines.append(line);
    }
    return lines;
}

class Program {
public:
    explicit Program(const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zelmarfocus"), {});
    }
    // runtimeFolder: the session's $XDG_RUNTIME_DIR, none when empty. asUser:
    // the normal user to run as (root drops to it), or -1 for this test's own.
    explicit Program(const QString& configFolder, const QString& runtimeFolder = {}, int asUser = -1)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", configFolder);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("XDG_RUNTIME_DIR");
        if (!runtimeFolder.isEmpty()) env.insert("XDG_RUNTIME_DIR", runtimeFolder);
        process.setProcessEnvironment(env);
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/zelmarfocus");
        if (asUser < 0) {
            process.start(program, {});
        } else {
            const QString id = QString::number(asUser);
            process.start(QStringLiteral("setpriv"),
                          {"--reuid=" + id, "--regid=" + id, "--clear-groups", program});
        }
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kTimeout);
        }
    }
    bool isUp()
    {
        // Until the exec, the child has this test's signal handlers.
        if (!process.waitForStarted(kTimeout)) return false;
        QDeadlineTimer deadline(kTimeout);
        while (!deadline.hasExpired()) {
            if (catchesTerm(process.processId())) return true;
            if (process.state() == QProcess::NotRunning) return false;
            QTest::qWait(20);
        }
        return false;
    }
    // Ends it with SIGTERM; its exit status, -1 when it did not end by itself.
    int terminate()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (process.state() != QProcess::NotRunning) process.waitForFinished(kTimeout);
        if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }
    QProcess process;

private:
    std::unique_ptr<RunnableByNormalUser> m_runnable;
};
} // namespace

class SettingsProgramTest : public QObject {
    Q_OBJECT
private slots:
    void keepsWhatItCannotReplace_data()
    {
        QTest::addColumn<QString>("world");
        QTest::newRow("disk without room") << "disk 0";
        QTest::newRow("disk with 20 KiB free, a 30 KB note") << "disk 20480";
        QTest::newRow("symlink to a device") << "link device";
        QTest::newRow("FIFO in place of the file") << "fifo";
    }
    void keepsWhatItCannotReplace()
    {
        QFETCH(QString, world);
        QTemporaryDir home;
        std::unique_ptr<SmallDisk> disk;
        QString config = home.path();
        if (world.startsWith("disk")) {
            disk = std::make_unique<SmallDisk>();
            if (!disk->isMounted()) QSKIP("a tmpfs cannot be mounted here (not root)");
            config = disk->path();
        }
        const QString folder = config + QStringLiteral("/ZelmarFocus");
        const QString path = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder));
        QString target = path;
        QByteArray old;
        if (world == "link device") {
            target = home.filePath(QStringLiteral("null"));
            if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("a device node cannot be made here (not root)");
            QVERIFY(QFile::link(target, path));
        } else if (world == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            const QString note = world == "disk 20480" ? QString(30000, QChar('n')) : QStringLiteral("kept");
            old = settingsWith(home.filePath(QStringLiteral("scratch.conf")), note);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(old), old.size());
            file.close();
            QVERIFY(disk->fillTo(world == "disk 0" ? 0 : 20480));
        }
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);

        Program program(config);
        QVERIFY(program.isUp());
        QCOMPARE(program.terminate(), 0);
        QByteArrayList expected;
        if (world == "fifo" || world == "link device") {
            expected << "zelmarfocus: The settings file " + QFile::encodeName(path) +
                            " cannot be read (not a regular file); it will not be changed.";
        }
        expected << "zelmarfocus: Your settings could not be saved to " + QFile::encodeName(path) + ".";
        QCOMPARE(said(program.process), expected);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
        QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        QCOMPARE(after.st_ino, before.st_ino);
        if (!old.isEmpty()) QCOMPARE(readAll(path), old);
    }

    // A second start with the same settings leaves them to the first and ends;
    // other config folders run side by side; a crash leaves no lasting lock.
    void oneProgramPerSettingsFile()
    {
        QTemporaryDir home;
        QTemporaryDir otherHome;
        QTemporaryDir runtime; // private, as a desktop session's
        const QString path = home.filePath(QStringLiteral("ZelmarFocus/ZelmarFocus.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QByteArray old = settingsWith(path, QStringLiteral("first light"));

        Program first(home.path(), runtime.path());
        QVERIFY(first.isUp());
        Program beside(otherHome.path(), runtime.path());
        QVERIFY(beside.isUp());

        const QFileInfo untouched(path);
        Program second(home.path(), runtime.path());
        QVERIFY(second.process.waitForFinished(kTimeout));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(said(second.process), QByteArrayList());
        QCOMPARE(readAll(path), old);
        QCOMPARE(QFileInfo(path).lastModified(), untouched.lastModified());
        QCOMPARE(first.process.state(), QProcess::Running);

        QCOMPARE(beside.terminate(), 0);
        // Killed: whatever marks it as running is left behind.
        first.process.kill();
        QVERIFY(first.process.waitForFinished(kTimeout));
        Program afterCrash(home.path(), runtime.path());
        QVERIFY(afterCrash.isUp());
        QCOMPARE(afterCrash.terminate(), 0);
        QCOMPARE(said(afterCrash.process), QByteArrayList());
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value("User/Note1").toString(), QStringLiteral("first light"));
        QCOMPARE(settings.value("User/Setpoint4").toString(), QStringLiteral("Setpoint 4"));
    }

    // A marker that cannot be made (a folder stands at its name) lets no
    // second program in: with the session's runtime folder the first comes to
    // the front; without one the second says why it does not start.
    void secondStartWithoutMarker_data()
    {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::newRow("with a runtime folder") << true;
        QTest::newRow("without a runtime folder") << false;
    }
    void secondStartWithoutMarker()
    {
        QFETCH(bool, runtimeFolder);
        QTemporaryDir home;
        QTemporaryDir runtime;
        const QString folder = home.filePath(QStringLiteral("ZelmarFocus"));
        const QString path = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/ZelmarFocus.instance")));
        const QByteArray old = settingsWith(path, QStringLiteral("first light"));
        const QString session = runtimeFolder ? runtime.path() : QString();

        Program first(home.path(), session);
        QVERIFY(first.isUp());
        Program second(home.path(), session);
        QVERIFY(second.process.waitForFinished(kTimeout));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), runtimeFolder ? 0 : 1);
        const QByteArrayList refused{"zelmarfocus: ZelmarFocus already runs with the settings in " +
                                     QFile::encodeName(folder) + "; not started again."};
        QCOMPARE(said(second.process), runtimeFolder ? QByteArrayList() : refused);
        QCOMPARE(readAll(path), old);
        QCOMPARE(first.process.state(), QProcess::Running);
        QCOMPARE(first.terminate(), 0);
    }

    // A settings file the user may not read (mode 000, a normal user: root
    // reads anything) is neither shown nor replaced, and the user is told.
    void unreadableSettingsFile()
    {
        const int user = ::geteuid() == 0 ? int(kNormalUser) : -1;
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("ZelmarFocus"));
        const QString path = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray old = settingsWith(path, QStringLiteral("first light"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
        if (user >= 0) {
            for (const QString& name : {home.path(), folder, path})
                QCOMPARE(::chown(QFile::encodeName(name).constData(), uid_t(user), gid_t(user)), 0);
        }

        Program program(home.path(), {}, user);
        QVERIFY(program.isUp());
        QCOMPARE(program.terminate(), 0);
        const QByteArray why = QByteArray(std::strerror(EACCES));
        QCOMPARE(said(program.process),
                 (QByteArrayList{"zelmarfocus: The settings file " + QFile::encodeName(path) +
                                     " cannot be read (" + why + "); it will not be changed.",
                                 "zelmarfocus: Your settings could not be saved to " +
                                     QFile::encodeName(path) + "."}));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0U);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(readAll(path), old);
    }

    // The disk is full as the program starts, $TMPDIR on it too, and has room
    // again before it closes: the window works on the file's settings, and
    // closing keeps them and adds the rest.
    void fullDiskAtStart()
    {
        SmallDisk disk;
        if (!disk.isMounted()) QSKIP("a tmpfs cannot be mounted here (not root)");
        const QString path = disk.path() + QStringLiteral("/ZelmarFocus/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QByteArray old = settingsWith(path, QStringLiteral("first light"));
        QVERIFY(disk.fillTo(0));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", disk.path());
        env.insert("TMPDIR", disk.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("XDG_RUNTIME_DIR");
        Program program(env);
        QVERIFY(program.isUp());
        QVERIFY(QFile::remove(disk.path() + QStringLiteral("/filler")));
        QCOMPARE(program.terminate(), 0);
        QCOMPARE(said(program.process), QByteArrayList());
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value("User/Note1").toString(), QStringLiteral("first light"));
        QCOMPARE(settings.value("User/Port").toString(), QStringLiteral("3"));
        QCOMPARE(settings.value("User/Setpoint4").toString(), QStringLiteral("Setpoint 4"));
        // No copy of the settings was made anywhere meanwhile ($TMPDIR is here).
        const QStringList left =
            QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // (Qt makes its own runtime-<user> there without a session's runtime folder.)
        QVERIFY2(left.filter(QStringLiteral("ZelmarFocus")) == QStringList{QStringLiteral("ZelmarFocus")},
                 qPrintable(left.join(QChar(' '))));
    }

    // A config folder whose name is not UTF-8 (made by an old tool in
    // Latin-1) is the user's folder all the same: read and saved there, and
    // no look-alike folder is made beside it.
    void configFolderNamedInLatin1()
    {
        QTemporaryDir home;
        const QByteArray config = QFile::encodeName(home.path()) + "/caf\xE9";
        QCOMPARE(::mkdir(config.constData(), 0700), 0);
        QCOMPARE(::mkdir((config + "/ZelmarFocus").constData(), 0700), 0);
        const QByteArray path = config + "/ZelmarFocus/ZelmarFocus.conf";
        const QByteArray old = "[User]\nNote1=first light\nPort=3\n";
        {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, old.constData(), size_t(old.size())), ssize_t(old.size()));
            ::close(fd);
        }
        // The environment keeps the name's bytes as they are.
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (before.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", before);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("XDG_RUNTIME_DIR");
        Program program(env);
        QVERIFY(program.isUp());
        QCOMPARE(program.terminate(), 0);
        QCOMPARE(said(program.process), QByteArrayList());

        QByteArray saved;
        {
            const int fd = ::open(path.constData(), O_RDONLY);
            QVERIFY(fd >= 0);
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                saved.append(buffer, got);
            ::close(fd);
        }
        QVERIFY(saved.startsWith(old));
        QVERIFY(saved.contains("\nSetpoint4=Setpoint 4\n"));
        QByteArrayList names;
        DIR* folder = ::opendir(QFile::encodeName(home.path()).constData());
        QVERIFY(folder);
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.') names.append(entry->d_name);
        }
        ::closedir(folder);
        QCOMPARE(names, QByteArrayList{"caf\xE9"});
    }
};

QTEST_GUILESS_MAIN(SettingsProgramTest)
#include "test_settings_program.moc"
