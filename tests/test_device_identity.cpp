// Who a serial device is, so that a lost one is taken back only when it is
// the same: the decision by table, the USB numbers read from sysfs trees of
// the test's own, and the identity of real pseudo-terminals and stable names.
#include "support/FakeSysfs.h"

#include "FocuserSimulator.h"
#include "core/DeviceIdentity.h"
#include "core/DeviceIdentityReader.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Builds an adapter as the tables need it. The path is the same for each adapter, so a row's
// outcome can't come from a changed path; the differences lie in the four arguments. An empty
// serial stands for an adapter that reports none.
DeviceIdentity usb(const char* vendor, const char* product, const char* serial, const char* socket)
{
    DeviceIdentity device;
    device.kind = DeviceIdentity::Kind::Usb;
    device.path = QStringLiteral("/dev/ttyUSB0");
    device.vendor = QString::fromLatin1(vendor);
    device.product = QString::fromLatin1(product);
    device.serial = QString::fromLatin1(serial);
    device.socket = QString::fromLatin1(socket);
    return device;
}

// Sets the name and no USB numbers, so a comparison of two of these rests on the name alone.
DeviceIdentity stable(const char* name)
{
    DeviceIdentity device;
    device.kind = DeviceIdentity::Kind::StableName;
    device.stableName = QString::fromLatin1(name);
    return device;
}

// The path is fixed here too, so rows built from this differ only by number, creation time or
// owner. The default owner lets a row leave it out unless the owner is what it tests.
DeviceIdentity node(std::uint64_t number, std::int64_t madeAtNs, std::uint32_t owner = 1000)
{
    DeviceIdentity device;
    device.kind = DeviceIdentity::Kind::Node;
    device.path = QStringLiteral("/dev/pts/3");
    device.deviceNumber = number;
    device.madeAtNs = madeAtNs;
    device.owner = owner;
    return device;
}

// Used as text only: nothing opens this path. Its last component is what the description of a
// stable name is expected to show.
const char kById[] = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1234567-if00-port0";

} // namespace

// Lets the type be a test data column and be fetched with QFETCH. It has to stand at global scope,
// outside the unnamed namespace, and before the first use in addColumn.
Q_DECLARE_METATYPE(DeviceIdentity)

class DeviceIdentityTest : public QObject {
    Q_OBJECT
private slots:
    // The USB rows change one field at a time against a base adapter, so a failing row names the
    // field that was judged wrongly. Vendor, product and serial must all agree; the socket decides
    // only when there is no serial.
    void sameDevice_data()
    {
        QTest::addColumn<DeviceIdentity>("before");
        QTest::addColumn<DeviceIdentity>("now");
        QTest::addColumn<bool>("same");
        const DeviceIdentity ftdi = usb("0403", "6001", "A1234567", "1-1.2");
        const DeviceIdentity ch340 = usb("1a86", "7523", "", "1-1.2");
        QTest::newRow("same adapter") << ftdi << ftdi << true;
        // The serial outranks the socket: A1234567 moved from 1-1.2 to 1-3 is still the same
        // adapter.
        QTest::newRow("same adapter, other socket") << ftdi << usb("0403", "6001", "A1234567", "1-3") << true;
        QTest::newRow("same make, other serial") << ftdi << usb("0403", "6001", "A7654321", "1-1.2") << false;
        QTest::newRow("other product") << ftdi << usb("0403", "6015", "A1234567", "1-1.2") << false;
        QTest::newRow("other vendor") << ftdi << usb("067b", "6001", "A1234567", "1-1.2") << false;
        // Once a serial was known, an empty one is a mismatch. The equal socket must not make up
        // for it, although it would for an adapter that never had a serial.
        QTest::newRow("serial gone") << ftdi << usb("0403", "6001", "", "1-1.2") << false;
        QTest::newRow("no serials, same socket") << ch340 << ch340 << true;
        // Without serials two adapters of one make look alike, so a move from 1-1.2 to 1-4 counts
        // as another device.
        QTest::newRow("no serials, other socket") << ch340 << usb("1a86", "7523", "", "1-4") << false;
        QTest::newRow("same stable name") << stable(kById) << stable(kById) << true;
        QTest::newRow("other stable name")
            << stable(kById) << stable("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B7-if00-port0") << false;
        QTest::newRow("stable name, then a plain name") << stable(kById) << ftdi << false;
        QTest::newRow("same node") << node(34819, 100) << node(34819, 100) << true;
        // Number and owner agree here, so the creation time alone decides: 4000100 - 100 is
        // 4000000 ns, or 4 ms later.
        QTest::newRow("number reused, node made later") << node(34819, 100) << node(34819, 4000100) << false;
        QTest::newRow("number reused by another user") << node(34819, 100) << node(34819, 100, 1001) << false;
        QTest::newRow("other number") << node(34819, 100) << node(34820, 100) << false;
        QTest::newRow("node, then an adapter") << node(34819, 100) << ftdi << false;
        QTest::newRow("nothing there now") << ftdi << DeviceIdentity{} << false;
        // Both sides are equal in every field, yet the answer is no: an unknown device matches
        // nothing, itself included. A plain field-by-field comparison would fail this row.
        QTest::newRow("nothing known before") << DeviceIdentity{} << DeviceIdentity{} << false;
        QTest::newRow("nothing known before, an adapter now") << DeviceIdentity{} << ftdi << false;
    }
    void sameDevice()
    {
        QFETCH(DeviceIdentity, before);
        QFETCH(DeviceIdentity, now);
        QFETCH(bool, same);
        QCOMPARE(SameDevice(before, now), same);
    }

    // The expected text prefers the serial, then vendor:product with the socket, then the last
    // component of the stable name, and for a bare node its path.
    void description_data()
    {
        QTest::addColumn<DeviceIdentity>("device");
        QTest::addColumn<QString>("text");
        QTest::newRow("adapter") << usb("0403", "6001", "A1234567", "1-1.2")
                                 << QStringLiteral("USB adapter A1234567");
        QTest::newRow("adapter without serial")
            << usb("1a86", "7523", "", "1-1.2") << QStringLiteral("USB 1a86:7523 at 1-1.2");
        QTest::newRow("stable name") << stable(kById)
                                     << QStringLiteral("usb-FTDI_FT232R_USB_UART_A1234567-if00-port0");
        // A stable name with USB numbers filled in as well: the kind stays StableName, but the
        // serial is shown rather than the link's file name.
        DeviceIdentity stableAdapter = usb("0403", "6001", "A1234567", "1-1.2");
        stableAdapter.kind = DeviceIdentity::Kind::StableName;
        stableAdapter.stableName = QString::fromLatin1(kById);
        QTest::newRow("stable name of a USB adapter")
            << stableAdapter << QStringLiteral("USB adapter A1234567");
        QTest::newRow("node") << node(34819, 100) << QStringLiteral("the lost /dev/pts/3");
    }
    void description()
    {
        QFETCH(DeviceIdentity, device);
        QFETCH(QString, text);
        QCOMPARE(DescribeDevice(device), text);
    }

    // Read from a sysfs tree as the kernel lays it out.
    void usbFromSysfs_data()
    {
        // The tree is built for "tty" and then searched for "asked", so the two differ in the rows
        // where a lookup must fail although an adapter is present.
        QTest::addColumn<QString>("tty");
        QTest::addColumn<bool>("onUsb");
        QTest::addColumn<bool>("belowInterface");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("ttyUSB, port below the interface") << "ttyUSB0" << true << true << "A1234567"
                                                          << "ttyUSB0" << true;
        QTest::newRow("ttyACM, the interface itself") << "ttyACM0" << true << false << "0001"
                                                      << "ttyACM0" << true;
        QTest::newRow("adapter without serial") << "ttyUSB1" << true << true << ""
                                                << "ttyUSB1" << true;
        QTest::newRow("not on USB") << "ttyS0" << false << false << ""
                                    << "ttyS0" << false;
        QTest::newRow("unknown to sysfs") << "ttyUSB0" << true << true << "A1"
                                          << "ttyUSB9" << false;
        QTest::newRow("a pty's number") << "ttyUSB0" << true << true << "A1"
                                        << "3" << false;
        // Joined unchecked to class/tty, this name would resolve to the ttyUSB0 that the tree does
        // contain. It must be turned down for its form, not for want of an entry.
        QTest::newRow("a name that climbs out") << "ttyUSB0" << true << true << "A1"
                                                << "../tty/ttyUSB0" << false;
        // An empty name joined to class/tty would give the directory itself, which exists, so
        // existence alone can't be the test.
        QTest::newRow("no name") << "ttyUSB0" << true << true << "A1"
                                 << "" << false;
    }
    void usbFromSysfs()
    {
        QFETCH(QString, tty);
        QFETCH(bool, onUsb);
        QFETCH(bool, belowInterface);
        QFETCH(QString, serial);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        QTemporaryDir root;
        FakeUsbAdapter adapter;
        adapter.serial = serial;
        adapter.portBelowInterface = belowInterface;
        if (onUsb) {
            QVERIFY(AddFakeUsbTty(root.path(), tty, adapter));
        } else {
            // A built-in port: its device is a platform device, no USB above it.
            const QString device = root.path() + QStringLiteral("/devices/platform/serial8250/tty/") + tty;
            QVERIFY(QDir().mkpath(device));
            QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/class/tty/") + tty));
            // The link's parent directory has to exist before the link is made, hence the mkpath
            // calls first.
            QVERIFY(QFile::link(device, root.path() + QStringLiteral("/class/tty/") + tty +
                                            QStringLiteral("/device")));
        }
        const std::optional<DeviceIdentity> read = ReadUsbIdentity(root.path(), asked);
        QCOMPARE(read.has_value(), found);
        // Nothing was read in these rows, so the optional must not be dereferenced below.
        if (!found) return;
        QCOMPARE(read->kind, DeviceIdentity::Kind::Usb);
        // Vendor, product and socket are the defaults of FakeUsbAdapter, as the test sets only its
        // serial and layout. Changing those defaults means changing these values.
        QCOMPARE(read->vendor, QStringLiteral("0403"));
        QCOMPARE(read->product, QStringLiteral("6001"));
        QCOMPARE(read->serial, serial);
        QCOMPARE(read->socket, QStringLiteral("1-1.2"));
    }

    // A USB adapter with a vendor file above the sysfs root given is not read:
    // the search stays inside the tree it was pointed at.
    void searchStaysInsideTheRoot()
    {
        // The USB files lie one level above the root. A search that climbs from ttyS0's directory
        // and doesn't stop at the root would reach them and report an adapter.
        QTemporaryDir outer;
        QVERIFY(WriteSysfsAttribute(outer.path(), "idVendor", QStringLiteral("0403")));
        QVERIFY(WriteSysfsAttribute(outer.path(), "idProduct", QStringLiteral("6001")));
        const QString root = outer.path() + QStringLiteral("/sys");
        const QString device = root + QStringLiteral("/devices/platform/serial8250/tty/ttyS0");
        QVERIFY(QDir().mkpath(device));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/class/tty/ttyS0")));
        QVERIFY(QFile::link(device, root + QStringLiteral("/class/tty/ttyS0/device")));
        QVERIFY(!ReadUsbIdentity(root, QStringLiteral("ttyS0")).has_value());
    }

    // Real pseudo-terminals: the one there is itself; the same number made
    // anew (another program's) is not; a stable name that leads to it is
    // what identifies it when the link goes through one.
    void realPseudoTerminals()
    {
        QTemporaryDir byId;
        // The stable names come from an empty directory of the test's own, so links on the machine
        // running it can't change the result.
        const DeviceIdentitySources sources{QStringLiteral("/sys"), byId.path()};
        // Held by pointer so that the terminal can be closed in the middle of the test.
        auto unit = std::make_unique<FocuserSimulator>();
        const QString path = unit->devicePath();
        const DeviceIdentity first = IdentifyDevice({path}, sources);
        QCOMPARE(first.kind, DeviceIdentity::Kind::Node);
        QCOMPARE(first.path, path);
        QVERIFY(SameDevice(first, IdentifyDevice({path}, sources)));

        const QString name = byId.path() + QStringLiteral("/usb-Zelmar_Readout_ZF000001-if00-port0");
        QVERIFY(QFile::link(path, name));
        // The list runs from the name the user's link goes through to the device it ends at; the
        // stable name in it takes precedence over the node.
        const DeviceIdentity viaStableName = IdentifyDevice({name, path}, sources);
        QCOMPARE(viaStableName.kind, DeviceIdentity::Kind::StableName);
        QCOMPARE(viaStableName.stableName, name);
        // Where the stable name leads to a USB adapter, its numbers come along for the user.
        QTemporaryDir sysfs;
        // The fake tree lists the terminal under its own file name, such as "3" for /dev/pts/3, so
        // a real, openable device appears to be a USB adapter.
        QVERIFY(AddFakeUsbTty(sysfs.path(), QFileInfo(path).fileName(), FakeUsbAdapter{}));
        const DeviceIdentity adapter = IdentifyDevice({name, path}, {sysfs.path(), byId.path()});
        QCOMPARE(adapter.kind, DeviceIdentity::Kind::StableName);
        QCOMPARE(DescribeDevice(adapter), QStringLiteral("USB adapter ZF000001"));
        // One side has USB numbers and the other none, yet they match: for two stable names the
        // name decides.
        QVERIFY(SameDevice(viaStableName, adapter));

        unit.reset();
        QCOMPARE(IdentifyDevice({path}, sources).kind, DeviceIdentity::Kind::None);
        // The link itself still exists but now dangles. A stable name counts only while it leads
        // to a device.
        QCOMPARE(IdentifyDevice({name, path}, sources).kind, DeviceIdentity::Kind::None);
        // The kernel gives the lowest free number; wait out its clock's tick
        // (a few milliseconds) so that the new node is seen to be new.
        QTest::qWait(20);
        // The terminals are kept open, because a closed one would free its number to be handed out
        // again and the loop would never move on to others. It gives up after 64.
        std::vector<std::unique_ptr<FocuserSimulator>> others;
        while (others.size() < 64) {
            others.push_back(std::make_unique<FocuserSimulator>());
            if (others.back()->devicePath() == path) break;
        }
        // The loop has added at least one terminal, so back() is valid. Without the old number the
        // remaining checks would prove nothing, and QSKIP leaves the function here.
        if (others.back()->devicePath() != path) QSKIP("another program holds the pseudo-terminal's number");
        const DeviceIdentity reused = IdentifyDevice({path}, sources);
        QCOMPARE(reused.kind, DeviceIdentity::Kind::Node);
        // Shows that the number really was reused, so the refusal below can't be put down to a
        // different number.
        QCOMPARE(reused.deviceNumber, first.deviceNumber);
        QVERIFY(!SameDevice(first, reused));
    }
};

// Needs no display: the test runs with a QCoreApplication, which is enough for the simulator and
// the file lookups.
QTEST_GUILESS_MAIN(DeviceIdentityTest)
#include "test_device_identity.moc"
