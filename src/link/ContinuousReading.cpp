// Reading the focuser again and again at the poll time.
#include "app/WindowTexts.h"
#include "app/ZelmarFocus.h"
#include "core/FocuserProtocol.h"
#include "core/TextConversions.h"
#include "link/CommPort.h"

#include <QLineEdit>
#include <QPushButton>

void ZelmarFocus::cmdContinuous_Click()
{
    if (m_state.ContinuousMode) {
        cmdContinuous->setText(kReadContinuouslyCaption);
        Timer1.setEnabled(false); // a reply still awaited is abandoned
        Timer2.setEnabled(false);
        m_state.ContinuousMode = false;
        return;
    }
    cmdContinuous->setText(kStopCaption);
    Timer2.setInterval(m_state.PollTime); // a negative poll time never ticks
    try {
        MSComm1->setDTREnable(false);
    } catch (const CommPortError&) {
        // The first poll tick drops DTR again before its query.
    }
    // Does not enable Timer1: one still running from start-up or from a failed
    // tick now ticks 150 ms from here.
    Timer1.setInterval(kReplyWindowMs);
    Timer2.setEnabled(true);
    m_state.ContinuousMode = true;
}

void ZelmarFocus::Timer2_Timer()
{
    try {
        SendPositionQuery();
    } catch (const CommPortError&) {
        // A closed port: this poll is skipped and polling goes on.
    }
}

void ZelmarFocus::txtPollTime_Change()
{
    // A text that is no poll time (letters, an empty box while retyping) keeps the last one.
    if (const auto pollTime = TextToInteger(txtPollTime->text())) m_state.PollTime = *pollTime;
}
