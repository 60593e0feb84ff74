// Reading the focuser again and again at the poll time.
#include "app/WindowTexts.h"
#include "app/ZelmarFocus.h"
#include "core/FocuserProtocol.h"
#include "core/StalePositionDeadline.h"
#include "core/TextConversions.h"
#include "display/StalePositionMarker.h"
#include "link/CommPort.h"

#include <QLineEdit>
#include <QPushButton>

void ZelmarFocus::cmdContinuous_Click()
{
    if (m_state.ContinuousMode) {
        cmdContinuous->setText(kReadContinuouslyCaption);
        replyTimer.setEnabled(false); // a reply still awaited is abandoned
        pollTimer.setEnabled(false);
        m_state.ContinuousMode = false;
        m_pollingPaused = false;
        m_stalePositionMarker->stopExpecting();
        return;
    }
    cmdContinuous->setText(kStopCaption);
    pollTimer.setInterval(m_state.PollTime); // a negative poll time never ticks
    try {
        serialPort->setDTREnable(false);
    } catch (const CommPortError&) {
        // The first poll tick drops DTR again before its query.
    }
    // Does not enable replyTimer: one still running from start-up or from a failed
    // tick now ticks 150 ms from here.
    replyTimer.setInterval(kReplyWindowMs);
    pollTimer.setEnabled(true);
    m_state.ContinuousMode = true;
    m_stalePositionMarker->expectReadingWithin(StaleAfterMs(m_state.PollTime));
}

void ZelmarFocus::EndContinuousReading()
{
    cmdContinuous->setText(kReadContinuouslyCaption);
    pollTimer.setEnabled(false);
    m_state.ContinuousMode = false;
    m_pollingPaused = false;
    m_stalePositionMarker->stopExpecting();
}

// While the link is lost no poll could be written; the poll time stays as it
// was started, for the link's return.
void ZelmarFocus::PauseContinuousReading()
{
    if (!m_state.ContinuousMode || m_pollingPaused) return;
    pollTimer.setEnabled(false);
    m_pollingPaused = true;
    m_stalePositionMarker->stopExpecting();
}

// The first poll goes out one poll time after the link is back.
void ZelmarFocus::ResumeContinuousReading()
{
    if (!m_pollingPaused) return;
    m_pollingPaused = false;
    if (!m_state.ContinuousMode) return;
    pollTimer.setEnabled(true);
    m_stalePositionMarker->expectReadingWithin(StaleAfterMs(pollTimer.interval()));
}

void ZelmarFocus::pollTimer_Tick()
{
    try {
        SendPositionQuery();
    } catch (const CommPortError&) {
        // This poll is skipped. A port found gone while connected is a loss
        // like any other; after the user's own Disconnect polls fail in silence.
        if (m_state.Connected && !serialPort->portOpen()) ReportPortLoss();
    }
}

void ZelmarFocus::txtPollTime_Change()
{
    // Typed by the user, so in their own format, digit groups included. A text
    // that is no poll time (letters, an empty box while retyping) keeps the last one.
    if (const auto pollTime = TypedTextToInteger(txtPollTime->text())) m_state.PollTime = *pollTime;
}
