// Pointing a list entry at a serial device from the port list's menu, and the
// entries' tooltips telling what each opens now.
#include "support/ComPortLink.h"
#include "support/TestWindow.h"

#include "core/PortMap.h"
#include "link/PortLinks.h"
#include "link/SerialDevices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Stand-ins for /dev: a device node and its stable name, as plain files.
struct FakeDev {
    // Opening for writing is what creates the empty node file, so it has to precede nothing but
    // the link's use. QFile::link takes the target first and the link's name second.
    FakeDev()
    {
        QDir().mkpath(dev.path() + QStringLiteral("/serial/by-id"));
        QFile node(usb());
        node.open(QIODevice::WriteOnly);
        QFile::link(usb(), byId());
    }
    QString usb() const { return dev.path() + QStringLiteral("/ttyUSB0"); }
    QString byId() const
    {
        return dev.path() + QStringLiteral("/serial/by-id/usb-FTDI_FT232R_USB_UART_A1234567-if00-port0");
    }
    SerialDevice adapter() const { return {usb(), "FT232R USB UART", "FTDI", "A1234567", byId()}; }
    QTemporaryDir dev;
};

// Paths relative to `folder`, with the leading slash, such as /ZelmarFocus/ports/COM3.
// QDir::System is needed to list links whose target is missing; sorting makes the result
// independent of the order the file system gives.
QStringList everythingBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next().mid(folder.size()));
    found.sort();
    return found;
}

// Returns the first match or null. With two devices "Use for COM 3" appears twice, and this finds
// only the first device's.
QAction* actionNamed(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Tooltips are kept as item data, so they are refreshed before reading; otherwise the answer could
// date from an earlier state of links and devices.
QString toolTipOf(ZelmarFocus& w, int index)
{
    w.RefreshPortToolTips();
    return w.cboPort->itemData(index, Qt::ToolTipRole).toString();
}
} // namespace

Q_DECLARE_METATYPE(SerialDevice)

class PortDevicesTest : public QObject {
    Q_OBJECT
private slots:
    void stableNamesFollowTheLinks()
    {
        FakeDev dev;
        const QMap<QString, QString> names = StableNames(dev.dev.path() + QStringLiteral("/serial/by-id"));
        // The map goes from the device's canonical path to its by-id link. The key is made
        // canonical here too, since the temporary folder may itself lie behind a link.
        QCOMPARE(names.value(QFileInfo(dev.usb()).canonicalFilePath()), dev.byId());
        QCOMPARE(names.size(), 1);
        QVERIFY(StableNames(dev.dev.path() + QStringLiteral("/nowhere")).isEmpty());
    }

    void deviceMenuText_data()
    {
        QTest::addColumn<SerialDevice>("device");
        QTest::addColumn<QString>("text");
        QTest::newRow("everything") << SerialDevice{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A1234567",
                                                    "/dev/serial/by-id/usb-FTDI_A1234567-if00-port0"}
                                    << "/dev/ttyUSB0: FT232R USB UART, FTDI, serial A1234567 "
                                       "(usb-FTDI_A1234567-if00-port0)";
        // Empty fields leave no trace: no colon, comma or brackets. In the next row the maker
        // equals the description and is said only once.
        QTest::newRow("a built-in port") << SerialDevice{"/dev/ttyS0", "", "", "", ""} << "/dev/ttyS0";
        QTest::newRow("maker as description")
            << SerialDevice{"/dev/ttyACM0", "Arduino", "Arduino", "", ""} << "/dev/ttyACM0: Arduino";
    }
    void deviceMenuText()
    {
        QFETCH(SerialDevice, device);
        QFETCH(QString, text);
        QCOMPARE(DeviceMenuText(device), text);
    }

    void useForTheSelectedEntryLinksTheStableName()
    {
        FakeDev dev;
        TestWindow w;
        w.devices->present = {dev.adapter(), SerialDevice{"/dev/ttyS0", "", "", "", ""}};
        // Indexes count from 0 and entries from 1: index 2 is COM 3, which without a link stands
        // for /dev/ttyS2.
        w->cboPort->setCurrentIndex(2);
        const QStringList before = everythingBelow(w.configFolder());
        QCOMPARE(toolTipOf(*w, 2), QStringLiteral("COM 3 → /dev/ttyS2, no device"));

        auto menu = w->MakePortMenu();
        // Each device is listed, then offered for the selected entry.
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts.append(action->text());
        QCOMPARE(texts, (QStringList{DeviceMenuText(dev.adapter()), "Use for COM 3", "/dev/ttyS0",
                                     "Use for COM 3", "Forget the device for COM 3"}));
        QVERIFY(!menu->actions().first()->isEnabled());
        QVERIFY(!actionNamed(*menu, "Forget the device for COM 3")->isEnabled()); // nothing to forget yet
        // Taken by position, because both devices' actions carry the same text: 0 is the adapter's
        // heading, 1 its Use action.
        menu->actions().at(1)->trigger();

        const QString link = ComPortLinkPath(w.configFolder(), 3);
        QVERIFY(QFileInfo(link).isSymLink());
        // The link points at the by-id name and not at ttyUSB0, so it can still lead to the
        // adapter when that comes back under another number.
        QCOMPARE(QFileInfo(link).symLinkTarget(), dev.byId());
        // Only the link was written, in the ports folder.
        QStringList after = everythingBelow(w.configFolder());
        for (const QString& entry : before)
            after.removeOne(entry);
        // What is left after taking out the earlier entries is what the click created: two folders
        // and the link.
        QCOMPARE(after, (QStringList{"/ZelmarFocus", "/ZelmarFocus/ports", "/ZelmarFocus/ports/COM3"}));
        QCOMPARE(toolTipOf(*w, 2),
                 QStringLiteral("COM 3 → %1, FT232R USB UART, serial A1234567").arg(dev.usb()));
        QCOMPARE(toolTipOf(*w, 1), QStringLiteral("COM 2 → /dev/ttyS1, no device"));
        QCOMPARE(w->cboPort->toolTip(), toolTipOf(*w, 2));

        // The adapter is pulled: the entry shows it absent.
        w.devices->present.removeFirst();
        // The by-id link stays but now leads nowhere, so there is no device path to resolve to and
        // the tooltip shows the by-id name instead.
        QFile::remove(dev.usb());
        QCOMPARE(toolTipOf(*w, 2), QStringLiteral("COM 3 → %1, no device").arg(dev.byId()));

        auto again = w->MakePortMenu();
        QAction* forget = actionNamed(*again, "Forget the device for COM 3");
        QVERIFY(forget && forget->isEnabled());
        forget->trigger();
        // isSymLink() looks at the link itself. exists() follows it and would be false already,
        // because the device node is gone, even if the link had not been removed.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(toolTipOf(*w, 2), QStringLiteral("COM 3 → /dev/ttyS2, no device"));
        QVERIFY(w.messages->shown.isEmpty());
    }

    void deviceWithoutStableNameIsLinkedByItsPath()
    {
        FakeDev dev;
        TestWindow w;
        w.devices->present = {SerialDevice{dev.usb(), "USB Serial", "", "", ""}};
        w->cboPort->setCurrentIndex(0);
        auto menu = w->MakePortMenu();
        actionNamed(*menu, "Use for COM 1")->trigger();
        QCOMPARE(QFileInfo(ComPortLinkPath(w.configFolder(), 1)).symLinkTarget(), dev.usb());
        QCOMPARE(DevicePathForPort(1, w.configFolder()), QFileInfo(dev.usb()).canonicalFilePath());
    }

    // A file the user put where a link would go is never replaced or removed.
    void aFileThatIsNoLinkStays()
    {
        FakeDev dev;
        TestWindow w;
        const QString folder = PortLinkFolder(w.configFolder());
        QVERIFY(QDir().mkpath(folder));
        QFile own(folder + QStringLiteral("/COM4"));
        QVERIFY(own.open(QIODevice::WriteOnly) && own.write("mine") == 4);
        // Closed so that the four bytes are written out before the size is compared.
        own.close();
        QVERIFY(!LinkPortToDevice(4, w.configFolder(), dev.byId()));
        QVERIFY(!ForgetPortDevice(4, w.configFolder()));
        QVERIFY(!QFileInfo(own.fileName()).isSymLink());
        QCOMPARE(QFileInfo(own.fileName()).size(), 4);
        // Having no link counts as success, unlike COM4 above, where a plain file is in the way
        // and both calls return false.
        QVERIFY(ForgetPortDevice(5, w.configFolder())); // nothing there: nothing to do
    }

    void noDevicesAndNoSelection()
    {
        TestWindow w;
        // With neither a device nor a selected entry, the menu has no Use or Forget action, only
        // one disabled line.
        w->cboPort->setCurrentIndex(-1);
        auto menu = w->MakePortMenu();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("No serial devices found"));
        QVERIFY(!menu->actions().first()->isEnabled());
    }

    // Right click and the menu key open the menu on the list.
    void menuOpensByMouseAndByKey_data()
    {
        QTest::addColumn<int>("reason");
        QTest::newRow("mouse") << int(QContextMenuEvent::Mouse);
        QTest::newRow("menu key") << int(QContextMenuEvent::Keyboard);
    }
    void menuOpensByMouseAndByKey()
    {
        QFETCH(int, reason);
        FakeDev dev;
        TestWindow w;
        w.devices->present = {dev.adapter()};
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*w));
        w->cboPort->setCurrentIndex(1);
        QStringList seen;
        // Queued before the event is sent, because sendEvent() does not return until the menu is
        // closed: the timer fires in the event loop that runs meanwhile. Closing the menu there
        // lets the test go on, with `seen` already filled for the check.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activePopupWidget());
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions())
                seen.append(action->text());
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Reason(reason), QPoint(5, 5),
                                w->cboPort->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w->cboPort, &event);
        QVERIFY2(seen.contains(QStringLiteral("Use for COM 2")), qPrintable(seen.join(';')));
    }

    void listTooltipAsksTheDevicesWhenShown()
    {
        FakeDev dev;
        TestWindow w;
        QVERIFY(LinkPortToDevice(1, w.configFolder(), dev.byId()));
        // Set after the window was made, and no refresh is called, so the tooltip can be right
        // only if the help event itself brings it up to date.
        w.devices->present = {dev.adapter()};
        w->cboPort->setCurrentIndex(0);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w->cboPort->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w->cboPort, &help);
        QCOMPARE(w->cboPort->toolTip(),
                 QStringLiteral("COM 1 → %1, FT232R USB UART, serial A1234567").arg(dev.usb()));
        // Entries other than the selected one have their text too: index 9 is COM 10, which has no
        // link, hence /dev/ttyS9.
        QCOMPARE(w->cboPort->itemData(9, Qt::ToolTipRole).toString(),
                 QStringLiteral("COM 10 → /dev/ttyS9, no device"));
    }

    // The open list's entries likewise, though the list is made only when opened.
    void openListTooltipAsksTheDevicesWhenShown()
    {
        FakeDev dev;
        TestWindow w;
        QVERIFY(LinkPortToDevice(1, w.configFolder(), dev.byId()));
        w->cboPort->showPopup();
        QWidget* entries = w->cboPort->view()->viewport();
        // Added with the list already open, so the entry's text must come from asking again at the
        // help event.
        w.devices->present = {dev.adapter()};
        // The point lies near the list's top left corner, on the first entry, whose item data is
        // read below as index 0.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), entries->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(entries, &help);
        w->cboPort->hidePopup();
        QCOMPARE(w->cboPort->itemData(0, Qt::ToolTipRole).toString(),
                 QStringLiteral("COM 1 → %1, FT232R USB UART, serial A1234567").arg(dev.usb()));
    }
};

QTEST_MAIN(PortDevicesTest)
#include "test_port_devices.moc"
