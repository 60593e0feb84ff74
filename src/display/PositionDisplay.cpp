// The position box, the zero mark and the offset display.
#include "app/ZelmarFocus.h"
#include "core/PositionFormat.h"
#include "core/SetpointCount.h"
#include "widgets/ControlValues.h"

#include <QCheckBox>
#include <QLineEdit>

bool ZelmarFocus::ShowFocusPosition()
{
    if (CheckBoxValue(chkOffset) == 0) {
        txtFocusPosition->setText(FormatPosition(m_state.FocusPosition));
        return true;
    }
    const auto offset = OffsetValue(m_state.FocusPosition, m_state.ZeroOffset);
    if (!offset) return false; // position minus zero mark is beyond single precision
    txtFocusPosition->setText(FormatPosition(*offset));
    return true;
}

void ZelmarFocus::cmdZero_Click()
{
    m_state.ZeroOffset = m_state.FocusPosition;
}

void ZelmarFocus::chkOffset_Click()
{
    const bool offsetDisplay = CheckBoxValue(chkOffset) != 0;
    // Texts come from the stored values, never from what the boxes show. A
    // value whose offset leaves the single-precision range keeps its old text.
    const auto show = [&](QLineEdit* box, float value) {
        if (!offsetDisplay) {
            box->setText(FormatPosition(value));
        } else if (const auto offset = OffsetValue(value, m_state.ZeroOffset)) {
            box->setText(FormatPosition(*offset));
        }
    };
    show(txtFocusPosition, m_state.FocusPosition);
    for (int row = 0; row < kSetpointCount; ++row)
        show(txtSetpoint[row], m_state.SetpointValue[row]);
}
