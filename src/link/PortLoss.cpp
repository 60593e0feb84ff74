// Losing the focuser's port, and getting it back when its device returns.
#include "app/WindowTexts.h"
#include "app/ZelmarFocus.h"
#include "core/DeviceReturnWatch.h"
#include "display/StalePositionMarker.h"
#include "link/CommPort.h"
#include "widgets/MessageBox.h"

#include <QLabel>
#include <QPushButton>

// Every way of finding the port gone ends here: the link is marked
// disconnected, continuous reading pauses, the device is watched for, and the
// user is told. The reading buttons stay as they are; the status line too,
// until the watch first looks.
void ZelmarFocus::ReportPortLoss()
{
    try {
        SetModemLines(false);
    } catch (const CommPortError&) {
        // A device that is gone has no lines left to drop.
    }
    cmdConnect->setText(kConnectCaption);
    m_state.Connected = false;
    // Nothing will refresh the position now.
    m_stalePositionMarker->markStale();
    PauseContinuousReading();
    // Marked before the box opens: the device may come back while it is open.
    StartPortWatch();
    // Timers go on ticking under the modal box, and the device may come back
    // and go again before the user closes it: one box is enough.
    if (m_reportingPortLoss) return;
    m_reportingPortLoss = true;
    m_messages->show(kPortDisconnectedMessage);
    m_reportingPortLoss = false;
}

void ZelmarFocus::serialPort_Lost()
{
    // After the user's own Disconnect the port is closed and nothing is lost;
    // a tick or a query may also have found the loss first.
    if (!m_state.Connected || serialPort->portOpen()) return;
    ReportPortLoss();
}

void ZelmarFocus::StartPortWatch()
{
    if (watchTimer.isTicking()) return;
    watchTimer.setInterval(kDeviceReturnWatchMs);
    watchTimer.setEnabled(true);
}

void ZelmarFocus::EndPortWatch()
{
    watchTimer.setEnabled(false);
}

void ZelmarFocus::watchTimer_Tick()
{
    if (m_state.Connected) {
        EndPortWatch();
        return;
    }
    if (!serialPort->deviceIsBack()) {
        // Another device may sit under the lost one's name: it is left alone.
        lblStat->setText(WaitingStatus(serialPort->awaitedDevice()));
        return;
    }
    try {
        OpenLink();
    } catch (const CommPortError&) {
        // There but not to be had yet (another program holds it): the next
        // look tries again, without a word.
    }
}
