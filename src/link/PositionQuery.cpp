// The position query, "Read Focus Position" and the reply tick.
#include "app/WindowTexts.h"
#include "app/ZelmarFocus.h"
#include "core/FocuserProtocol.h"
#include "core/ReplyParser.h"
#include "display/StalePositionMarker.h"
#include "link/CommPort.h"

#include <QLabel>
#include <QPushButton>

void ZelmarFocus::SendPositionQuery()
{
    // DTR stays low from the query until the reply tick raises it again.
    serialPort->setDTREnable(false);
    serialPort->setOutput(PositionQuery());
    replyTimer.setInterval(kReplyWindowMs);
    replyTimer.setEnabled(true);
}

void ZelmarFocus::cmdReadFocus_Click()
{
    try {
        SendPositionQuery();
    } catch (const CommPortError&) {
        // The query could not be written: the port is gone.
        ReportPortLoss();
    }
    EndContinuousReading();
}

void ZelmarFocus::replyTimer_Tick()
{
    if (!m_state.Connected) return;
    // A failure from here on ends the tick silently; replyTimer stays armed and the
    // next tick handles whatever has arrived by then. Only the port's own errors
    // are such failures: anything else is a fault of the program and is not hidden.
    try {
        if (!serialPort->portOpen()) {
            ReportPortLoss();
            return;
        }
        serialPort->setDTREnable(true);
        const QString received = serialPort->input();
        const ParsedReply reply = ParseReply(received);
        // A single reading that brought no position leaves an old one on show;
        // continuous reading gives the unit a few polls before saying so.
        if (reply.kind != ParsedReply::Kind::Position && !m_state.ContinuousMode)
            m_stalePositionMarker->markStale();
        if (reply.kind == ParsedReply::Kind::Unreadable) return;
        if (reply.kind == ParsedReply::Kind::Position) {
            m_state.FocusPosition = reply.position;
            if (!ShowFocusPosition()) return;
            ColorSetpoints();
            m_stalePositionMarker->markRead();
        }
        lblStat->setText(ReceivedStatus(received));
        replyTimer.setEnabled(false);
    } catch (const CommPortError&) {
    }
}
