// Another program's classic lock file on the serial device: read, honoured,
// and left where it is; a lock whose process is gone is taken over.
#include "support/ComPortLink.h"
#include "support/TestWindow.h"

#include "FocuserSimulator.h"
#include "core/DeviceFlock.h"
#include "core/PortMap.h"
#include "core/UucpLockFile.h"
#include "link/SerialCommPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {
// Hand-written lock contents, device names and lock tables go through the parsing functions first;
// then a test window presses Connect on a simulated unit while a lock file lies in one of the
// folders. Each slot with a _data twin fetches its columns by name, so names and types must agree
// in both. The three enums choose whose id the lock carries, how it is written and where it lies.
// The port gets its folders before it is moved into the window, and the lock is written before
// Connect is clicked.
enum class Holder { Running, Finished, Ours };
enum class Form { Text, TextWithName, Binary };
enum class Folder { System, Temporary, Missing };

// The bytes are the int's own memory in the machine's byte order: on a little-endian machine 12345
// (0x3039) becomes 39 30 00 00.
QByteArray binaryPid(int pid)
{
    QByteArray bytes(sizeof pid, '\0');
    std::memcpy(bytes.data(), &pid, sizeof pid);
    return bytes;
}

// The text forms pad the id to ten columns, so 4242 gets six blanks in front; the binary form has
// neither padding nor a line end.
QByteArray lockContent(qint64 pid, Form form)
{
    const QByteArray text = QByteArray::number(pid).rightJustified(10, ' ');
    switch (form) {
    case Form::Text: return text + '\n';
    case Form::TextWithName: return text + " minicom stargazer\n";
    case Form::Binary: return binaryPid(int(pid));
    }
    return {};
}

// The id of a process that has ended and been reaped.
qint64 finishedPid()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted()) return 0;
    // Read while QProcess still knows the child: after the process has finished, processId() gives
    // 0.
    const qint64 pid = process.processId();
    // Waiting also reaps the child. Until then its id would still belong to a zombie and count as
    // an existing process.
    process.waitForFinished();
    return pid;
}

// A process that is not this one and runs until the test ends.
struct RunningProcess {
    RunningProcess() { process.start(QStringLiteral("sleep"), {QStringLiteral("600")}); }
    ~RunningProcess()
    {
        process.kill();
        process.waitForFinished();
    }
    // Gives 0 when the program could not be started, which the caller's check for a positive id
    // catches.
    qint64 pid() { return process.waitForStarted() ? process.processId() : 0; }
    QProcess process;
};

// A file written by the test, removed again whatever becomes of it.
struct LockFile {
    LockFile(QString path, const QByteArray& content)
        : path(std::move(path))
    {
        // The parameter of the same name has been moved from by now, so the member must be named
        // through this.
        QFile file(this->path);
        // Stays false when the folder is missing or the write falls short. The file closes at the
        // end of the constructor, so the content is on disk before the test goes on.
        written = file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    ~LockFile() { QFile::remove(path); }
    QByteArray content() const
    {
        QFile file(path);
        // The placeholder differs from everything lockContent() writes, so a deleted lock fails
        // the comparison and the message shows why.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
    }
    QString path;
    bool written = false;
};
} // namespace

// Lets the enums travel as test columns. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(Folder)

class PortLockTest : public QObject {
    Q_OBJECT
private slots:
    void classicLockPid_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("pid"); // 0: no classic lock
        QTest::newRow("%10d and newline") << QByteArray("     12345\n") << qint64(12345);
        QTest::newRow("zero-padded") << QByteArray("0000012345\n") << qint64(12345);
        QTest::newRow("bare id") << QByteArray("12345") << qint64(12345);
        QTest::newRow("name after the id") << QByteArray("     12345 minicom root\n") << qint64(12345);
        QTest::newRow("CR LF") << QByteArray("12345\r\n") << qint64(12345);
        // Four bytes are also the length of a binary id, so length alone cannot decide the form;
        // these digits must be read as text.
        QTest::newRow("four characters of text") << QByteArray("123\n") << qint64(123);
        // The text form is accepted up to the largest 32-bit int, while the smaller 0x7f000000 is
        // refused in binary below: the two forms have different upper limits.
        QTest::newRow("highest id") << QByteArray("2147483647\n") << qint64(2147483647);
        QTest::newRow("binary") << binaryPid(12345) << qint64(12345);
        QTest::newRow("Qt's lock of three lines") << QByteArray("12345\nzelmarfocus\nhost\n") << qint64(0);
        // One line end after the id is allowed; a second one already makes the content something
        // else, even with nothing between them.
        QTest::newRow("second line") << QByteArray("12345\n\n") << qint64(0);
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("blanks only") << QByteArray("          \n") << qint64(0);
        // Three blanks and a newline make four bytes, which must not pass for a binary id either.
        QTest::newRow("four blanks") << QByteArray("   \n") << qint64(0);
        QTest::newRow("zero: own process group") << QByteArray("         0\n") << qint64(0);
        QTest::newRow("negative: a process group") << QByteArray("        -1\n") << qint64(0);
        QTest::newRow("plus sign") << QByteArray("+12345\n") << qint64(0);
        QTest::newRow("beyond an int") << QByteArray("2147483648\n") << qint64(0);
        QTest::newRow("letters glued to the id") << QByteArray("12345abc\n") << qint64(0);
        QTest::newRow("words only") << QByteArray("locked\n") << qint64(0);
        QTest::newRow("binary zero") << binaryPid(0) << qint64(0);
        QTest::newRow("binary negative") << binaryPid(-5) << qint64(0);
        QTest::newRow("binary beyond any id") << binaryPid(0x7f000000) << qint64(0);
        // The length is given because the literal contains zero bytes. The first four are 12345 in
        // little-endian order, so only the extra byte rules the content out.
        QTest::newRow("five bytes") << QByteArray("\x39\x30\0\0\0", 5) << qint64(0);
    }
    void classicLockPid()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, pid);
        QCOMPARE(ClassicLockPid(content).value_or(0), pid);
    }

    void lockFileNames_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("USB adapter") << "/dev/ttyUSB0" << QStringList{"LCK..ttyUSB0"};
        // The order counts: the bare file name first, then the path below /dev with its slash
        // turned into an underscore. lockOnTheSimulatedUnit() picks between them with first() and
        // last().
        QTest::newRow("device in a subfolder") << "/dev/pts/3" << QStringList{"LCK..3", "LCK..pts_3"};
        QTest::newRow("outside /dev") << "/home/me/ttyX" << QStringList{"LCK..ttyX"};
    }
    void lockFileNames()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, names);
        QCOMPARE(LockFileNames(device), names);
    }

    // Another program may have locked the device under any name the user's
    // link leads through.
    void namesOnTheWayToTheDevice()
    {
        QTemporaryDir config;
        QTemporaryDir dev;
        const QString device = dev.path() + "/ttyUSB0";
        QFile file(device);
        // Opening creates the file. It has to exist, because canonicalFilePath() gives an empty
        // string for a path that does not.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(dev.path() + "/serial/by-id"));
        const QString stable = dev.path() + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K4Q2B-if00-port0";
        // The target is relative to the link's own folder: two steps up from serial/by-id lead
        // back to the folder holding ttyUSB0.
        QVERIFY(QFile::link("../../ttyUSB0", stable));
        QVERIFY(LinkComPort(config.path(), 1, stable));
        QVERIFY(LinkComPort(config.path(), 2, device));

        // The temporary folder may itself be reached through a link, so the expected end of the
        // chain is resolved too.
        const QString real = QFileInfo(device).canonicalFilePath();
        QCOMPARE(DevicePathsForPort(1, config.path()), (QStringList{stable, real}));
        QCOMPARE(DevicePathsForPort(1, config.path()).last(), DevicePathForPort(1, config.path()));
        QCOMPARE(DevicePathsForPort(2, config.path()), QStringList{real});
        // Port 3 has no link here and falls back to the serial device numbered one lower.
        QCOMPARE(DevicePathsForPort(3, config.path()), QStringList{"/dev/ttyS2"});
    }

    void deviceLockHolderIn_data()
    {
        QTest::addColumn<QByteArray>("locks");
        QTest::addColumn<qint64>("holder"); // -1: none
        // The field 00:1a:5 is the file's device, major and minor in hexadecimal, and its inode in
        // decimal; it matches the 0, 0x1a and 5 passed by the test.
        const QByteArray other = "1: FLOCK  ADVISORY  WRITE 4242 00:1a:5 0 EOF\n";
        QTest::newRow("another process") << other << qint64(4242);
        QTest::newRow("among others") << "1: POSIX  ADVISORY  WRITE 17 fd:01:5 0 EOF\n"
                                         "2: FLOCK  ADVISORY  WRITE 99 00:1a:6 0 EOF\n" +
                                             other
                                      << qint64(4242);
        QTest::newRow("shared") << QByteArray("3: FLOCK  ADVISORY  READ 4242 00:1a:5 0 EOF\n")
                                << qint64(4242);
        // 100 is the id the test passes as its own, so this lock does not count as held by
        // somebody else.
        QTest::newRow("this process")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 100 00:1a:5 0 EOF\n") << qint64(-1);
        // Id 0 still means that the file is locked, only by a process that cannot be named. That
        // is why "none" needs -1 in this column.
        QTest::newRow("holder out of sight")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 0 00:1a:5 0 EOF\n") << qint64(0);
        // Inode 55 begins with the wanted 5, so comparing only the start of the field would report
        // a wrong holder.
        QTest::newRow("another file")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 4242 00:1a:55 0 EOF\n") << qint64(-1);
        QTest::newRow("another file system")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 4242 00:1b:5 0 EOF\n") << qint64(-1);
        QTest::newRow("a record lock")
            << QByteArray("1: POSIX  ADVISORY  WRITE 4242 00:1a:5 0 EOF\n") << qint64(-1);
        // The arrow marks a process queued behind a lock; it holds nothing itself.
        QTest::newRow("only waiting for it")
            << QByteArray("1: -> FLOCK  ADVISORY  WRITE 4242 00:1a:5 0 EOF\n") << qint64(-1);
        QTest::newRow("nothing") << QByteArray() << qint64(-1);
    }
    void deviceLockHolderIn()
    {
        QFETCH(QByteArray, locks);
        QFETCH(qint64, holder);
        QCOMPARE(DeviceFlockHolderIn(locks, 0, 0x1a, 5, 100).value_or(-1), holder);
    }

    void lockOnTheSimulatedUnit_data()
    {
        QTest::addColumn<Holder>("holder");
        QTest::addColumn<Form>("form");
        QTest::addColumn<Folder>("folder");
        QTest::addColumn<bool>("baseName"); // else the name below /dev, as Qt writes it
        QTest::addColumn<bool>("opens");
        // The system's folder is where Qt looks too: there it used to delete the lock.
        QTest::newRow("running program, system folder")
            << Holder::Running << Form::Text << Folder::System << false << false;
        QTest::newRow("running program, base name")
            << Holder::Running << Form::Text << Folder::Temporary << true << false;
        QTest::newRow("running program, name after the id")
            << Holder::Running << Form::TextWithName << Folder::Temporary << false << false;
        QTest::newRow("running program, binary id")
            << Holder::Running << Form::Binary << Folder::Temporary << true << false;
        QTest::newRow("finished program, system folder")
            << Holder::Finished << Form::Text << Folder::System << false << true;
        QTest::newRow("our own id, system folder")
            << Holder::Ours << Form::Text << Folder::System << false << true;
        QTest::newRow("finished program, binary id")
            << Holder::Finished << Form::Binary << Folder::Temporary << true << true;
        // The holder runs, yet the port opens: the lock cannot be written into a folder that does
        // not exist, and a missing folder must not block the port.
        QTest::newRow("no lock folder") << Holder::Running << Form::Text << Folder::Missing << true << true;
    }
    void lockOnTheSimulatedUnit()
    {
        QFETCH(Holder, holder);
        QFETCH(Form, form);
        QFETCH(Folder, folder);
        QFETCH(bool, baseName);
        QFETCH(bool, opens);

        FocuserSimulator unit;
        QVERIFY(unit.isValid());
        QTemporaryDir config;
        QVERIFY(LinkComPort(config.path(), 1, unit.devicePath()));

        QTemporaryDir temporary;
        QString lockFolder = folder == Folder::System ? SystemLockFolders().first() : temporary.path();
        // Checked before a process is started or a lock written, so a skipped row leaves nothing
        // behind.
        if (folder == Folder::System && !QFileInfo(lockFolder).isWritable())
            QSKIP("the system's lock folder is not writable here");
        auto port = std::make_unique<SerialCommPort>(config.path());
        if (folder == Folder::Missing) lockFolder += "/missing";
        // For the system folder the port keeps its default folders, so those rows also cover the
        // defaults.
        if (folder != Folder::System) port->setLockFolders({lockFolder});

        RunningProcess other;
        const qint64 pid = holder == Holder::Running    ? other.pid()
                           : holder == Holder::Finished ? finishedPid()
                                                        : QCoreApplication::applicationPid();
        // A helper that failed returns 0, and a lock with that id would not stand for the holder
        // the row asks for.
        QVERIFY(pid > 0);

        const QStringList names = LockFileNames(unit.devicePath());
        const QString name = baseName ? names.first() : names.last();
        const QByteArray content = lockContent(pid, form);
        // Declared after the holder process and before the window: on leaving, the window goes
        // first, then the file, then the process, so the lock stays valid as long as the window
        // lives.
        LockFile lock(lockFolder + '/' + name, content);
        QCOMPARE(lock.written, folder != Folder::Missing);

        TestWindow::Options options;
        options.commPort = std::move(port);
        TestWindow w(std::move(options));
        w->cmdConnect_Click();
        if (opens) {
            QVERIFY2(w.messages->shown.isEmpty(), qPrintable(w.messages->shown.join(';')));
            QVERIFY(w->state().Connected);
            // The same button disconnects when connected, so this also shows that the port can be
            // given back.
            w->cmdConnect_Click();
            QVERIFY(!w->state().Connected);
        } else {
            // A refused port must leave the other program's file unchanged byte for byte. The rows
            // that open do not check this, since a stale lock may be replaced.
            QCOMPARE(lock.content(), content);
            QCOMPARE(w.messages->shown, QStringList{"Port not available"});
            QVERIFY(!w->state().Connected);
            QCOMPARE(w->lblStat->text(), QStringLiteral("Status: Not Connected"));
        }
    }
};

QTEST_MAIN(PortLockTest)
#include "test_port_lock.moc"
