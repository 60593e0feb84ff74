// Another program's hold on the serial device, met on the shown window: a
// classic lock file under the stable name that "COM 1" links through, and a
// flock on the device itself. Both refuse the connection with "Port not
// available" and name the holder; a hold of a process that has ended does not.
// While connected the program holds the device by flock in turn; the INDI
// driver does the same, and each refuses the other by name, even as root.
#include "support/IndiDriverServer.h"
#include "support/WindowOnDesktop.h"

#include "core/UucpLockFile.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Named as udev names an FTDI adapter under /dev/serial/by-id.
const QString kStableName = QStringLiteral("usb-FTDI_FT232R_USB_UART_A10K4Q2B-if00-port0");

// Whether some other open of the device holds a flock on it. A device held
// for exclusive use (TIOCEXCL, as Qt does) lets only root open it once more.
bool flockedElsewhere(const QString& device)
{
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        qWarning("%s cannot be opened to look: %s", qPrintable(device), std::strerror(errno));
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// A program that runs until the test ends it.
struct OtherProgram {
    OtherProgram(const QString& program, const QStringList& arguments) { process.start(program, arguments); }
    ~OtherProgram() { end(); }
    void end()
    {
        process.closeWriteChannel(); // ends a cat on its standard input
        process.terminate();
        if (!process.waitForFinished(kDesktopTimeout)) {
            process.kill();
            process.waitForFinished();
        }
    }
    qint64 pid() { return process.waitForStarted(kDesktopTimeout) ? process.processId() : 0; }
    QProcess process;
};

struct Said {
    QString text;
    QString detail;
};

// Clicks "Connect" as the user does and reads the box that comes, if any.
std::optional<Said> clickConnect(WindowOnDesktop& b)
{
    std::optional<Said> said;
    b.clickIntoBox(b->cmdConnect, [&](QMessageBox& box) { said = Said{box.text(), box.informativeText()}; });
    return said;
}

// The simulated unit as a program of its own, so that it answers in time
// while the test waits on INDI's tools.
struct UnitProgram {
    UnitProgram()
    {
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/focuser-sim"),
                      {QStringLiteral("--link"), link()});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(link()), kDesktopTimeout);
    }
    ~UnitProgram()
    {
        process.kill();
        process.waitForFinished();
    }
    QString link() const { return folder.filePath(QStringLiteral("unit")); }
    QString device() const { return QFileInfo(link()).canonicalFilePath(); }
    QTemporaryDir folder;
    QProcess process;
};

// The parent of a running process, as /proc tells it.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}
} // namespace

class PortHoldersOnDesktopTest : public QObject {
    Q_OBJECT
private slots:
    // COM 1 -> <folder>/serial/by-id/<stable name> -> the device, as the README
    // advises; minicom and its kind name the lock after what they opened.
    void lockFileUnderTheStableName_data()
    {
        QTest::addColumn<bool>("holderRuns");
        QTest::newRow("running program") << true;
        QTest::newRow("program that has ended") << false;
    }
    void lockFileUnderTheStableName()
    {
        QFETCH(bool, holderRuns);
        QTemporaryDir stable;
        QTemporaryDir locks;
        WindowOnDesktop::Options options;
        options.lockFolders = {locks.path()};
        const QString byId = stable.path() + QStringLiteral("/serial/by-id");
        QVERIFY(QDir().mkpath(byId));
        options.com1Target = byId + QLatin1Char('/') + kStableName;
        WindowOnDesktop b(std::move(options));
        QVERIFY(b.unit.isValid());
        QVERIFY(QFile::link(b.unit.devicePath(), byId + QLatin1Char('/') + kStableName));

        OtherProgram other(QStringLiteral("sleep"), {QStringLiteral("600")});
        qint64 pid = other.pid();
        QVERIFY(pid > 0);
        if (!holderRuns) other.end(); // its id now names no process
        const QString lockPath = locks.path() + QStringLiteral("/LCK..") + kStableName;
        const QByteArray content = QByteArray::number(pid).rightJustified(10, ' ') + '\n';
        {
            QFile lock(lockPath);
            QVERIFY(lock.open(QIODevice::WriteOnly) && lock.write(content) == content.size());
        }

        QVERIFY(b.showActive());
        const std::optional<Said> said = clickConnect(b);
        if (holderRuns) {
            QVERIFY(said);
            QCOMPARE(said->text, QStringLiteral("Port not available"));
            QCOMPARE(said->detail, QStringLiteral("%1: in use by another program, sleep (process %2).")
                                       .arg(b.unit.devicePath())
                                       .arg(pid));
            QVERIFY(!b->state().Connected);
            QCOMPARE(b->cmdConnect->text(), QStringLiteral("Connect"));
            QFile lock(lockPath);
            QVERIFY(lock.open(QIODevice::ReadOnly));
            QCOMPARE(lock.readAll(), content); // left as its owner wrote it
        } else {
            QVERIFY2(!said, qPrintable(said ? said->detail : QString()));
            QVERIFY(b->state().Connected);
        }
    }

    // A program that holds the device by flock, as some serial programs and
    // our INDI driver do.
    void flockOnTheDevice()
    {
        WindowOnDesktop b;
        QVERIFY(b.unit.isValid());
        const QString device = b.unit.devicePath();
        OtherProgram other(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--close"),
                                                     device, QStringLiteral("cat")});
        const qint64 pid = other.pid();
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(flockedElsewhere(device), kDesktopTimeout);

        QVERIFY(b.showActive());
        const std::optional<Said> said = clickConnect(b);
        QVERIFY(said);
        QCOMPARE(said->text, QStringLiteral("Port not available"));
        QCOMPARE(said->detail,
                 QStringLiteral("%1: in use by another program, flock (process %2).").arg(device).arg(pid));
        QVERIFY(!b->state().Connected);
        QVERIFY(b.unit.received().isEmpty()); // nothing was sent on the other program's line

        // Its hold ends with it.
        other.end();
        QTRY_VERIFY_WITH_TIMEOUT(!flockedElsewhere(device), kDesktopTimeout);
        QVERIFY(!clickConnect(b));
        QVERIFY(b->state().Connected);
    }

    // The INDI driver and the window on one unit, run by root as on a small
    // telescope computer: root passes the exclusive claim on a line, so only
    // the flock both take keeps them apart. Each refuses and names the other.
    void windowAndIndiDriverExcludeEachOther()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("indiserver")).isEmpty() ||
            !QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/indi_zelmarfocus")))
            QSKIP("the INDI driver is not built here");
        UnitProgram unit;
        const QString device = unit.device();
        QVERIFY(!device.isEmpty());
        WindowOnDesktop::Options options;
        options.com1Target = unit.link();
        WindowOnDesktop b(std::move(options));
        IndiDriverServer driver;
        QVERIFY(driver.isReady());
        QVERIFY(driver.setPort(device));
        QVERIFY(driver.connectLine());
        QTRY_COMPARE_WITH_TIMEOUT(driver.property(QStringLiteral("CONNECTION._STATE")), QStringLiteral("Ok"),
                                  kDesktopTimeout);

        // The driver holds the line: the window is refused and names it.
        QVERIFY(b.showActive());
        const std::optional<Said> said = clickConnect(b);
        QVERIFY2(said, "the window connected to the line the driver reads");
        QCOMPARE(said->text, QStringLiteral("Port not available"));
        const QRegularExpressionMatch named =
            QRegularExpression(
                QStringLiteral("^%1: in use by another program, indi_zelmarfocus \\(process (\\d+)\\)\\.$")
                    .arg(QRegularExpression::escape(device)))
                .match(said->detail);
        QVERIFY2(named.hasMatch(), qPrintable(said->detail));
        QCOMPARE(parentOf(named.captured(1).toLongLong()), driver.serverPid());
        QVERIFY(!b->state().Connected);

        // The window holds the line: the driver is refused with a message
        // KStars shows (tagged), naming the window.
        QVERIFY(driver.disconnectLine());
        QTRY_COMPARE_WITH_TIMEOUT(driver.property(QStringLiteral("CONNECTION.CONNECT")),
                                  QStringLiteral("Off"), kDesktopTimeout);
        QVERIFY(!clickConnect(b));
        QVERIFY(b->state().Connected);
        QVERIFY(driver.connectLine());
        QTRY_COMPARE_WITH_TIMEOUT(driver.property(QStringLiteral("CONNECTION._STATE")),
                                  QStringLiteral("Alert"), kDesktopTimeout);
        const QByteArray refusal =
            QStringLiteral("[ERROR] Cannot open %1: in use by another program, %2 (process %3).")
                .arg(device, QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                .arg(QCoreApplication::applicationPid())
                .toUtf8();
        QTRY_VERIFY2_WITH_TIMEOUT(driver.messages().contains(refusal), refusal.constData(), kDesktopTimeout);
        QVERIFY(b->state().Connected);

        // Once the window lets go, the driver connects.
        QVERIFY(!clickConnect(b)); // Disconnect
        QVERIFY(!b->state().Connected);
        QVERIFY(driver.connectLine());
        QTRY_COMPARE_WITH_TIMEOUT(driver.property(QStringLiteral("CONNECTION._STATE")), QStringLiteral("Ok"),
                                  kDesktopTimeout);
        const QByteArray log = driver.stop();
        QVERIFY2(!log.contains("Sanitizer") && !log.contains("runtime error:"), log.right(4000).constData());
    }

    // Connected, the program holds the device so that another of its kind (a
    // second window, the INDI driver) is refused; disconnecting lets go.
    void heldByFlockWhileConnected()
    {
        if (::geteuid() != 0)
            QSKIP("only root can open a device held for exclusive use to look at its flock");
        WindowOnDesktop b;
        QVERIFY(b.unit.isValid());
        QVERIFY(b.showActive());
        QVERIFY(!flockedElsewhere(b.unit.devicePath()));
        QVERIFY(!clickConnect(b));
        QVERIFY(b->state().Connected);
        QVERIFY(flockedElsewhere(b.unit.devicePath()));
        QVERIFY(!clickConnect(b)); // Disconnect
        QVERIFY(!b->state().Connected);
        QVERIFY(!flockedElsewhere(b.unit.devicePath()));
    }
};

QTEST_MAIN(PortHoldersOnDesktopTest)
#include "test_port_holders_on_desktop.moc"
