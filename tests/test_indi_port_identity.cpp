// Which device the INDI driver takes back at its port after a loss: the same
// USB adapter through the device's own name, whatever a link leads to again.
#include "PortIdentity.h"
#include "support/FakeSysfs.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// Each row identifies a port, may put another adapter behind it, identifies it again and compares
// the two identities.
class IndiPortIdentityTest : public QObject {
    Q_OBJECT
private slots:
    void takenBack_data();
    void takenBack();
};

namespace {
// Only the serial is set, so two adapters made here differ in nothing else.
FakeUsbAdapter adapter(const char* serial)
{
    FakeUsbAdapter usb;
    usb.serial = QString::fromLatin1(serial);
    return usb;
}
} // namespace

void IndiPortIdentityTest::takenBack_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("before"); // the adapter's serial; empty: no USB adapter
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("taken");
    QTest::newRow("own name: the same adapter") << false << "ZF000001"
                                                << "ZF000001" << true;
    QTest::newRow("own name: another adapter") << false << "ZF000001"
                                               << "ZF000002" << false;
    QTest::newRow("own name: no adapter, the same node") << false << ""
                                                         << "" << true;
    // With no adapter before, the identity is that of the plain node, and an adapter turning up
    // under the same name doesn't match it.
    QTest::newRow("own name: an adapter where a plain node was") << false << ""
                                                                 << "ZF000002" << false;
    // The change of serial that is refused under the device's own name is accepted here, as the
    // port is still the same link.
    QTest::newRow("link: whatever it leads to") << true << "ZF000001"
                                                << "ZF000002" << true;
    QTest::newRow("link: a plain node") << true << ""
                                        << "" << true;
}

void IndiPortIdentityTest::takenBack()
{
    QFETCH(bool, throughLink);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, taken);
    // A real character device: a pseudo-terminal's far end.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // The master stays open until the end of the test, because the far end's node exists only as
    // long as it does.
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString node = QString::fromLocal8Bit(::ptsname(master));
    QTemporaryDir sysfs;
    QTemporaryDir byId;
    QTemporaryDir links;
    // Both lookups go to temporary directories, so the adapters of the machine running the test
    // have no influence.
    const DeviceIdentitySources sources{sysfs.path(), byId.path()};
    // The fake entry must carry the node's last path part to be found: /dev/pts/3 gives "3".
    const QString tty = QFileInfo(node).fileName();
    if (!before.isEmpty()) QVERIFY(AddFakeUsbTty(sysfs.path(), tty, adapter(before.toLatin1().constData())));
    const QString link = links.path() + QStringLiteral("/focuser");
    QVERIFY(QFile::link(node, link));
    const QString port = throughLink ? link : node;
    const DeviceIdentity left = IdentifyPortDevice(port, sources);
    QVERIFY(left.kind != DeviceIdentity::Kind::None);
    // This overwrites the entry written for "before". An empty "after" removes nothing, which is
    // enough because those rows have an empty "before" too.
    if (!after.isEmpty()) QVERIFY(AddFakeUsbTty(sysfs.path(), tty, adapter(after.toLatin1().constData())));
    QCOMPARE(SameDevice(left, IdentifyPortDevice(port, sources)), taken);
    // Gone: nothing is taken for it.
    QFile::remove(link);
    // Checked through the link only: the node itself is still there while the master is open, so
    // the own name would still be identified.
    if (throughLink) QVERIFY(!SameDevice(left, IdentifyPortDevice(port, sources)));
    ::close(master);
}

QTEST_GUILESS_MAIN(IndiPortIdentityTest)
#include "test_indi_port_identity.moc"
