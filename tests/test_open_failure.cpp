// The second line under "Port not available": which device was tried and why
// it failed, in the user's terms.
#include "support/ComPortLink.h"
#include "support/TestWindow.h"

#include "FocuserSimulator.h"
#include "core/OpenFailure.h"
#include "core/PortMap.h"
#include "core/UucpLockFile.h"
#include "link/SerialCommPort.h"
#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {
// A program that is not this one and runs until the test ends.
struct RunningProcess {
    // start() returns before the child runs, so take the id through pid(), which waits. The name
    // matters too: tests below expect "sleep" as the holder's program.
    RunningProcess() { process.start(QStringLiteral("sleep"), {QStringLiteral("600")}); }
    ~RunningProcess()
    {
        process.kill();
        process.waitForFinished();
    }
    // processId() is 0 until the child has started, hence the wait. A result of 0 means sleep
    // could not be started; later calls return the same id while it runs.
    qint64 pid() { return process.waitForStarted() ? process.processId() : 0; }
    QProcess process;
};

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The window on a real serial layer, "COM 1" linked to `target`, locks looked
// for in a folder of the test's own.
struct WindowOnTarget {
    // The link is in place before the window exists. QVERIFY in here would only leave the
    // constructor, not the test, so the outcome is kept in `linked` for the test to check.
    explicit WindowOnTarget(const QString& target)
    {
        linked = LinkComPort(config.path(), 1, target);
        auto serial = std::make_unique<SerialCommPort>(config.path());
        // Must come before the move below, which leaves `serial` empty.
        serial->setLockFolders({locks.path()});
        TestWindow::Options options;
        options.commPort = std::move(serial);
        w = std::make_unique<TestWindow>(std::move(options));
    }
    void connect() { (*w)->cmdConnect_Click(); }
    // Members are destroyed in reverse order, so the window goes first and the two folders it
    // works with are removed after it. Keep `w` last.
    QTemporaryDir config;
    QTemporaryDir locks;
    bool linked = false;
    std::unique_ptr<TestWindow> w;
};
} // namespace

// Lets QTest keep the enum in a QVariant for addColumn and QFETCH. The macro specializes a
// template, so it has to stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(OpenFailureKind)

class OpenFailureTest : public QObject {
    Q_OBJECT
private slots:
    void kindOfError_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<OpenFailureKind>("kind");
        QTest::newRow("ENOENT") << ENOENT << OpenFailureKind::NoSuchDevice;
        QTest::newRow("ENXIO, adapter pulled") << ENXIO << OpenFailureKind::NoSuchDevice;
        QTest::newRow("ENODEV") << ENODEV << OpenFailureKind::NoSuchDevice;
        QTest::newRow("EACCES") << EACCES << OpenFailureKind::PermissionDenied;
        QTest::newRow("EPERM") << EPERM << OpenFailureKind::PermissionDenied;
        QTest::newRow("EBUSY, held exclusively") << EBUSY << OpenFailureKind::InUse;
        // ENOTTY is what terminal calls give on something that is no terminal, EISDIR what opening
        // a folder for writing gives; the user reads the same text for both.
        QTest::newRow("ENOTTY") << ENOTTY << OpenFailureKind::NotASerialPort;
        QTest::newRow("EISDIR") << EISDIR << OpenFailureKind::NotASerialPort;
        QTest::newRow("EIO") << EIO << OpenFailureKind::Other;
    }
    void kindOfError()
    {
        QFETCH(int, error);
        QFETCH(OpenFailureKind, kind);
        QCOMPARE(OpenFailureKindOf(error), kind);
    }

    void texts_data()
    {
        QTest::addColumn<OpenFailureKind>("kind");
        QTest::addColumn<qint64>("pid"); // 0: no lock holder known
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("text");
        const QString usb = QStringLiteral("/dev/ttyUSB0");
        // Ids are written as qint64(...) because QTest checks a value's type against its column's,
        // and a plain int would not match. Literals are fine for the QString column, since QTest
        // converts them.
        QTest::newRow("no such device")
            << OpenFailureKind::NoSuchDevice << qint64(0) << QString() << "/dev/ttyUSB0: no such device.";
        QTest::newRow("permission")
            << OpenFailureKind::PermissionDenied << qint64(0) << QString()
            << "/dev/ttyUSB0: permission denied. Add yourself to the group dialout, then log in again.";
        QTest::newRow("in use, named") << OpenFailureKind::InUse << qint64(4711) << QStringLiteral("minicom")
                                       << "/dev/ttyUSB0: in use by another program, minicom (process 4711).";
        QTest::newRow("in use, unnamed") << OpenFailureKind::InUse << qint64(4711) << QString()
                                         << "/dev/ttyUSB0: in use by another program (process 4711).";
        QTest::newRow("in use, no lock")
            << OpenFailureKind::InUse << qint64(0) << QString() << "/dev/ttyUSB0: in use by another program.";
        QTest::newRow("not a serial port") << OpenFailureKind::NotASerialPort << qint64(0) << QString()
                                           << "/dev/ttyUSB0: not a serial port.";
        QTest::newRow("other") << OpenFailureKind::Other << qint64(0) << QString()
                               << "/dev/ttyUSB0: Input/output error.";
    }
    void texts()
    {
        QFETCH(OpenFailureKind, kind);
        QFETCH(qint64, pid);
        QFETCH(QString, program);
        QFETCH(QString, text);
        std::optional<LockHolder> holder;
        // An id of 0 leaves `holder` empty, so `program` counts only together with an id: 4711 and
        // minicom become LockHolder{4711, "minicom"}.
        if (pid) holder = LockHolder{pid, program};
        // The system's wording is passed for each kind, but only the Other row expects it in the
        // result.
        QCOMPARE(OpenFailureText(kind, QStringLiteral("/dev/ttyUSB0"), holder,
                                 QStringLiteral("Input/output error")),
                 text);
    }

    // Real devices and files behind "COM 1", opened through the real serial layer.
    void reasonReachesTheBox_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("adapter unplugged") << "dangling";
        QTest::newRow("a plain file") << "file";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("classic lock of a running program") << "classic lock";
    }
    void reasonReachesTheBox()
    {
        QFETCH(QString, what);
        QTemporaryDir place;
        FocuserSimulator unit;
        QVERIFY(unit.isValid());
        RunningProcess other;
        QString target = place.path() + QStringLiteral("/ttyUSB7");
        QString expected;
        // Nothing is created at `target`, so COM 1 becomes a link that leads nowhere.
        if (what == QLatin1String("dangling")) {
            expected = target + QStringLiteral(": no such device.");
        } else if (what == QLatin1String("file")) {
            QVERIFY(writeFile(target, "not a terminal"));
            expected = target + QStringLiteral(": not a serial port.");
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(target));
            expected = target + QStringLiteral(": not a serial port.");
        } else {
            // This row needs a device that can really be opened, so that the lock alone can
            // account for the refusal. The lock is written further down, because its folder
            // belongs to `b`.
            target = unit.devicePath();
            QVERIFY(other.pid() > 0);
            expected = QStringLiteral("%1: in use by another program, sleep (process %2).")
                           .arg(target)
                           .arg(other.pid());
        }
        WindowOnTarget b(target);
        QVERIFY(b.linked);
        const QString lockPath = b.locks.path() + QLatin1Char('/') + LockFileNames(target).first();
        // The classic form is the id right-aligned in ten columns and a newline: 4711 becomes six
        // blanks, the four digits and the newline, 11 bytes.
        if (what == QLatin1String("classic lock"))
            QVERIFY(writeFile(lockPath, QByteArray::number(other.pid()).rightJustified(10, ' ') + '\n'));

        b.connect();
        // The message itself stays as it always was.
        QCOMPARE(b.w->messages->shown, QStringList{"Port not available"});
        QCOMPARE(b.w->messages->details, QStringList{expected});
        QVERIFY(!(*b.w)->state().Connected);
    }

    // Qt's own lock form names the program too; the running process's name wins.
    void lockHolderOfBothForms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("classic") << "classic";
        QTest::newRow("Qt's") << "qt";
        QTest::newRow("our own") << "own";
        QTest::newRow("finished") << "finished";
    }
    void lockHolderOfBothForms()
    {
        QFETCH(QString, form);
        QTemporaryDir locks;
        RunningProcess other;
        qint64 pid = other.pid();
        // A lock carrying our own id must not count as another program's hold, or the program
        // would refuse itself.
        if (form == QLatin1String("own")) pid = QCoreApplication::applicationPid();
        if (form == QLatin1String("finished")) {
            QProcess done;
            done.start(QStringLiteral("true"), {});
            QVERIFY(done.waitForStarted());
            // Read before waitForFinished(), after which processId() is 0. Once the wait has
            // collected the child, the id names no running process and the lock is stale.
            pid = done.processId();
            done.waitForFinished();
        }
        // Qt's form has the bare id, the application's name and the host's name on a line each.
        // The name here, someapp, differs from the running sleep, so the last comparison shows
        // which one was taken.
        const QByteArray content = form == QLatin1String("qt")
                                       ? QByteArray::number(pid) + "\nsomeapp\nstargazer\n"
                                       : QByteArray::number(pid).rightJustified(10, ' ') + '\n';
        QVERIFY(writeFile(locks.path() + QStringLiteral("/LCK..ttyUSB0"), content));
        const auto holder = LockFileHolderOf(QStringLiteral("/dev/ttyUSB0"), {locks.path()});
        if (form == QLatin1String("own") || form == QLatin1String("finished")) {
            QVERIFY(!holder);
            return;
        }
        QVERIFY(holder);
        QCOMPARE(holder->pid, other.pid());
        QCOMPARE(holder->program, QStringLiteral("sleep"));
    }

    // Failures that carry no reason keep the plain box.
    void disconnectFailureHasNoSecondLine()
    {
        TestWindow w;
        // Has to succeed: the failure is set only afterwards, so that the second click, now a
        // disconnect, meets it. The single entry in `shown` confirms that this click raised no
        // box.
        w->cmdConnect_Click();
        w.port->failOn = QStringList{"DTREnable=false"};
        w->cmdConnect_Click();
        QCOMPARE(w.messages->shown, QStringList{"Port not available"});
        QCOMPARE(w.messages->details, QStringList{QString()});
    }

    void boxWithASecondSmallerLine()
    {
        QWidget parent;
        // The tag in the middle would vanish from view if the label took the text as rich text.
        const QString detail =
            QStringLiteral("/dev/ttyUSB0: <b>in use</b> by another program, minicom (process 4711).");
        const auto box = MakeMessageBox(&parent, QStringLiteral("Port not available"), detail);
        QCOMPARE(box->text(), QStringLiteral("Port not available"));
        QCOMPARE(box->windowTitle(), QStringLiteral("ZelmarFocus"));
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->informativeText(), detail);
        // QMessageBox gives its labels these object names internally; they are no documented
        // interface. Should they change, findChild() returns null and the check below stops the
        // test before either pointer is used.
        auto* main = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* second = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(main && second);
        QCOMPARE(second->textFormat(), Qt::PlainText); // a path is never markup
        QVERIFY(second->font().pointSizeF() < main->font().pointSizeF());
        // Positions and heights are settled only once the box is laid out and on screen, so the
        // geometry checks come after this.
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QVERIFY(second->geometry().top() >= main->geometry().bottom());
        // The reason reads as a line or two, not as a column of fragments.
        QVERIFY2(
            second->height() < 4 * second->fontMetrics().lineSpacing(),
            qPrintable(QStringLiteral("%1 px high, %2 px wide").arg(second->height()).arg(second->width())));

        const auto plain = MakeMessageBox(&parent, QStringLiteral("Port is disconnected"));
        QCOMPARE(plain->informativeText(), QString());
    }
};

QTEST_MAIN(OpenFailureTest)
#include "test_open_failure.moc"
