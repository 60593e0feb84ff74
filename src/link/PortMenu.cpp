// The port list's menu of serial devices and its tooltips.
#include "app/ZelmarFocus.h"
#include "link/PortLinks.h"
#include "link/SerialDevices.h"
#include "widgets/MessageBox.h"
#include "widgets/ToolTipHook.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>

void ZelmarFocus::SetUpPortMenu()
{
    // Right click and the menu key both ask for the menu.
    cboPort->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cboPort, &QComboBox::customContextMenuRequested, this, &ZelmarFocus::cboPort_ContextMenu);
    // Devices come and go: each tooltip is made when it is shown.
    new ToolTipHook(cboPort, [this] { RefreshPortToolTips(); });
    // The drop-down list is a widget of its own, so it needs a second hook besides the one on the
    // closed box.
    cboPort->withList([this](QAbstractItemView* list) {
        new ToolTipHook(list->viewport(), [this] { RefreshPortToolTips(); });
    });
}

// Entry 0 is COM 1, so index + 1 is the port number. The devices are listed once per refresh and
// shared by all entries. The closed box takes over the text of the selected entry, or none when
// nothing is selected.
void ZelmarFocus::RefreshPortToolTips()
{
    const QList<SerialDevice> devices = m_serialDevices->devices();
    for (int index = 0; index < cboPort->count(); ++index)
        cboPort->setItemData(index, PortToolTip(index + 1, m_configFolder, devices), Qt::ToolTipRole);
    const int selected = cboPort->currentIndex();
    cboPort->setToolTip(selected >= 0 ? cboPort->itemData(selected, Qt::ToolTipRole).toString() : QString());
}

// Each device is a disabled line that serves as a heading, followed by its own "Use for COM n"
// entry when a port is selected. The handlers capture port and target by value, so they act on
// what the menu showed even if the selection or the devices change afterwards.
std::unique_ptr<QMenu> ZelmarFocus::MakePortMenu()
{
    auto menu = std::make_unique<QMenu>(cboPort);
    const int selected = cboPort->currentIndex();
    const int port = selected + 1;
    const QList<SerialDevice> devices = m_serialDevices->devices();
    if (devices.isEmpty()) menu->addAction(QStringLiteral("No serial devices found"))->setEnabled(false);
    for (const SerialDevice& device : devices) {
        menu->addAction(DeviceMenuText(device))->setEnabled(false);
        // Without a selection the index is -1 and the port would be 0, so devices are listed but
        // cannot be linked.
        if (selected < 0) continue;
        // The stable name keeps leading to this adapter whichever socket it is in.
        const QString target = device.byIdPath.isEmpty() ? device.path : device.byIdPath;
        QAction* use = menu->addAction(QStringLiteral("Use for COM %1").arg(port));
        connect(use, &QAction::triggered, this, [this, port, target] {
            if (!LinkPortToDevice(port, m_configFolder, target))
                m_messages->showWithDetail(QStringLiteral("COM %1 could not be linked").arg(port), target);
            RefreshPortToolTips();
        });
    }
    if (selected >= 0) {
        menu->addSeparator();
        QAction* forget = menu->addAction(QStringLiteral("Forget the device for COM %1").arg(port));
        // Stays available for a link whose device is gone, since only the link itself is looked
        // at.
        forget->setEnabled(PortHasLink(port, m_configFolder));
        connect(forget, &QAction::triggered, this, [this, port] {
            if (!ForgetPortDevice(port, m_configFolder))
                m_messages->show(QStringLiteral("The device for COM %1 could not be forgotten").arg(port));
            RefreshPortToolTips();
        });
    }
    return menu;
}

// exec() returns once the menu is closed, so the menu can be destroyed at the end of this handler.
// The position arrives in the box's own coordinates, while the menu wants those of the screen.
void ZelmarFocus::cboPort_ContextMenu(const QPoint& position)
{
    const std::unique_ptr<QMenu> menu = MakePortMenu();
    menu->exec(cboPort->mapToGlobal(position));
}
