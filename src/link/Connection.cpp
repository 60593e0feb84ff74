// Port choice and connecting or disconnecting the focuser's port.
#include "app/WindowTexts.h"
#include "app/ZelmarFocus.h"
#include "core/FocuserProtocol.h"
#include "link/CommPort.h"
#include "widgets/MessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

void ZelmarFocus::cboPort_Click()
{
    const int index = cboPort->currentIndex();
    if (index < 0 || index > 9) return;
    const auto chosen = static_cast<int16_t>(index + 1);
    // The user has moved on from the port that was lost.
    if (chosen != m_state.PortNumber) EndPortWatch();
    m_state.PortNumber = chosen;
}

// DTR first, then RTS, whether raised or dropped.
void ZelmarFocus::SetModemLines(bool raised)
{
    serialPort->setDTREnable(raised);
    serialPort->setRTSEnable(raised);
}

// The connect steps, for the button and for a lost device that came back. A
// failing step throws; a port left open by it would refuse every later
// attempt, so it is closed again, and nothing else is undone.
void ZelmarFocus::OpenLink()
{
    bool openedHere = false;
    try {
        serialPort->setCommPort(m_state.PortNumber);
        serialPort->setSettings(FocuserLineSettings());
        serialPort->setPortOpen(true);
        openedHere = true;
        SetModemLines(true);
    } catch (const CommPortError&) {
        if (openedHere) {
            try {
                serialPort->setPortOpen(false);
            } catch (const CommPortError&) {
            }
        }
        throw;
    }
    cmdConnect->setText(kDisconnectCaption);
    m_state.Connected = true;
    lblStat->setText(ConnectedStatus(m_state.PortNumber));
    cmdReadFocus->setEnabled(true);
    cmdContinuous->setEnabled(true);
    EndPortWatch();
    ResumeContinuousReading();
}

void ZelmarFocus::cmdConnect_Click()
{
    // A failing step ends the handler; the steps before it stay done.
    try {
        if (!m_state.Connected) {
            OpenLink();
        } else {
            SetModemLines(false);
            serialPort->setPortOpen(false);
            cmdConnect->setText(kConnectCaption);
            lblStat->setText(kDisconnectedStatus);
            m_state.Connected = false;
            cmdReadFocus->setEnabled(false);
            cmdContinuous->setEnabled(false);
        }
    } catch (const CommPortError& error) {
        m_messages->showWithDetail(kPortNotAvailableMessage, error.reason());
    }
}
