// The position query, "Read Focus Position" and the reply tick.
#include "app/ZelmarFocus.h"
#include "link/CommPort.h"
#include "link/LinkTexts.h"
#include "link/ReplyParser.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QPushButton>

void ZelmarFocus::SendPositionQuery()
{
    // The unit answers on the falling DTR edge; the reply tick raises it again.
    MSComm1->setDTREnable(false);
    MSComm1->setOutput(PositionQuery());
    Timer1.setInterval(kReplyWindowMs);
    Timer1.setEnabled(true);
}

void ZelmarFocus::cmdReadFocus_Click()
{
    try {
        SendPositionQuery();
    } catch (const CommPortError&) {
        // The query could not be written: the port is gone.
        ReportPortLoss();
    }
    cmdContinuous->setText(QStringLiteral("Read Continuously"));
    Timer2.setEnabled(false);
    m_state.ContinuousMode = false;
}

// Tells the user once and marks the link disconnected. The reading buttons and
// the status line stay as they are.
void ZelmarFocus::ReportPortLoss()
{
    // Timers go on ticking under the modal box; they must not open a second one.
    m_reportingPortLoss = true;
    m_messages->show(PortDisconnectedMessage());
    m_reportingPortLoss = false;
    MSComm1->setDTREnable(false);
    MSComm1->setRTSEnable(false);
    cmdConnect->setText(QStringLiteral("Connect"));
    m_state.Connected = false;
}

void ZelmarFocus::Timer1_Timer()
{
    if (!m_state.Connected || m_reportingPortLoss) return;
    // Any failure from here on ends the tick silently; Timer1 stays armed and
    // the next tick handles whatever has arrived by then.
    try {
        if (!MSComm1->portOpen()) {
            ReportPortLoss();
            return;
        }
        MSComm1->setDTREnable(true);
        const QString received = MSComm1->input();
        const ParsedReply reply = ParseReply(received);
        if (reply.kind == ParsedReply::Kind::Unreadable) return;
        if (reply.kind == ParsedReply::Kind::Position) {
            m_state.FocusPosition = reply.position;
            ShowFocusPosition();
            ColorSetpoints();
        }
        lblStat->setText(ReceivedStatus(received));
        Timer1.setEnabled(false);
    } catch (const std::exception&) {
    }
}
