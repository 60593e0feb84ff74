// The position box, the zero mark and the offset display.
#include "app/ZelmarFocus.h"
#include "display/PositionFormat.h"
#include "platform/ControlValues.h"

#include <QCheckBox>
#include <QLineEdit>

#include <stdexcept>

void ZelmarFocus::ShowFocusPosition()
{
    if (CheckBoxValue(chkOffset) == 0) {
        txtFocusPosition->setText(FormatPosition(m_state.FocusPosition));
        return;
    }
    const auto offset = OffsetValue(m_state.FocusPosition, m_state.ZeroOffset);
    if (!offset) throw std::overflow_error("position minus zero mark is out of range");
    txtFocusPosition->setText(FormatPosition(*offset));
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
    for (int row = 0; row < 4; ++row)
        show(txtSetpoint[row], m_state.SetpointValue[row]);
}
