// The four setpoints and their nearness colours.
#include "app/ZelmarFocus.h"
#include "core/Nearness.h"
#include "core/SetpointCount.h"
#include "display/BackColor.h"

#include <QLineEdit>

void ZelmarFocus::cmdSet_Click(int16_t Index)
{
    if (Index < 0 || Index > 3) return;
    // The box takes the text as shown; the value is the position as read,
    // never minus the zero mark.
    txtSetpoint[Index]->setText(txtFocusPosition->text());
    m_state.SetpointValue[Index] = m_state.FocusPosition;
}

void ZelmarFocus::ColorSetpoints()
{
    for (int row = 0; row < kSetpointCount; ++row) {
        switch (NearnessOf(m_state.SetpointValue[row], m_state.FocusPosition)) {
        case Nearness::Exact: SetBackColor(txtSetpoint[row], kSetpointGreen); break;
        case Nearness::Near: SetBackColor(txtSetpoint[row], kSetpointYellow); break;
        case Nearness::Away: SetBackColor(txtSetpoint[row], kWindowBackground); break;
        }
    }
}
