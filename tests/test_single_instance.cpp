// One program per settings folder: a later start with the same folder finds
// the first, asks it to show its window and leaves the settings alone; other
// folders run side by side; what a crashed start leaves never stops the next;
// whatever stands at the marker's name, or in a runtime folder that is not the
// user's own, never lets a second one in.
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The user's runtime folder, as a desktop session makes it: private (mode 0700).
class RuntimeFolder {
public:
    RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path())); }
    ~RuntimeFolder() { qunsetenv("XDG_RUNTIME_DIR"); }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder; // made with mode 0700
};
} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void laterStartFindsTheFirst()
    {
        const RuntimeFolder runtime;
        QTemporaryDir config;
        const QString folder = config.filePath(QStringLiteral("ZelmarFocus"));
        SingleInstance first(folder);
        QVERIFY(first.isFirst());
        QSignalSpy asked(&first, &SingleInstance::activationRequested);

        SingleInstance second(folder);
        QVERIFY(!second.isFirst());
        QVERIFY(second.bringRunningToFront(20000));
        QVERIFY(asked.count() == 1 || asked.wait(20000));
        QCOMPARE(asked.count(), 1);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/ZelmarFocus.conf")));

        // The same folder by another name is the same folder.
        SingleInstance throughALink(config.path() + QStringLiteral("/./ZelmarFocus/"));
        QVERIFY(!throughALink.isFirst());
        QVERIFY(throughALink.bringRunningToFront(20000));
    }

    void otherFoldersRunSideBySide()
    {
        const RuntimeFolder runtime;
        QTemporaryDir one;
        QTemporaryDir other;
        SingleInstance first(one.filePath(QStringLiteral("ZelmarFocus")));
        SingleInstance beside(other.filePath(QStringLiteral("ZelmarFocus")));
        QVERIFY(first.isFirst());
        QVERIFY(beside.isFirst());
    }

    void leftoversOfAnEndedStartDoNotCount()
    {
        const RuntimeFolder runtime;
        QTemporaryDir config;
        const QString folder = config.filePath(QStringLiteral("ZelmarFocus"));
        {
            SingleInstance ended(folder);
            QVERIFY(ended.isFirst());
        }
        QVERIFY(QFile::exists(folder + QStringLiteral("/ZelmarFocus.instance")));
        SingleInstance next(folder);
        QVERIFY(next.isFirst());
        // Its socket answers again.
        QSignalSpy asked(&next, &SingleInstance::activationRequested);
        SingleInstance later(folder);
        QVERIFY(later.bringRunningToFront(20000));
        QVERIFY(asked.count() == 1 || asked.wait(20000));
    }

    // Whatever stands at the marker's name, and whether or not there is a
    // private runtime folder, the second start with the same settings is
    // refused; without a runtime folder of the user's own it cannot reach the
    // first, and says so by failing, never by reaching someone else's socket.
    void secondStartRefused_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("runtime");
        for (const char* marker : {"none", "folder", "FIFO", "link", "read-only folder"}) {
            for (const char* runtime : {"private", "none", "open to all", "another user's"})
                QTest::addRow("%s marker, %s runtime folder", marker, runtime) << marker << runtime;
        }
    }
    void secondStartRefused()
    {
        QFETCH(QString, marker);
        QFETCH(QString, runtime);
        QTemporaryDir config;
        QTemporaryDir runtimeFolder;
        const QString folder = config.filePath(QStringLiteral("ZelmarFocus"));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray markerPath = QFile::encodeName(folder + QStringLiteral("/ZelmarFocus.instance"));
        if (marker == "folder") QVERIFY(QDir().mkpath(QFile::decodeName(markerPath)));
        if (marker == "FIFO") QCOMPARE(::mkfifo(markerPath.constData(), 0600), 0);
        if (marker == "link") QVERIFY(QFile::link(config.filePath(QStringLiteral("elsewhere")), markerPath));
        if (marker == "read-only folder") {
            if (::geteuid() == 0) QSKIP("root writes into a read-only folder");
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        if (runtime == "open to all") QCOMPARE(::chmod(QFile::encodeName(runtimeFolder.path()), 0777), 0);
        if (runtime == "another user's") {
            if (::geteuid() != 0) QSKIP("only root can give a folder away");
            QCOMPARE(::chown(QFile::encodeName(runtimeFolder.path()), 65534, 65534), 0);
        }
        if (runtime != "none")
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
        else
            qunsetenv("XDG_RUNTIME_DIR");

        SingleInstance first(folder);
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        SingleInstance second(folder);
        qunsetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(first.isFirst());
        QVERIFY(!second.isFirst());
        QCOMPARE(second.bringRunningToFront(runtime == "private" ? 20000 : 200), runtime == "private");
        if (runtime == "private") QVERIFY(asked.count() == 1 || asked.wait(20000));
        // No socket went anywhere but into the user's own runtime folder.
        if (runtime != "private")
            QCOMPARE(
                QDir(runtimeFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                QStringList());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
