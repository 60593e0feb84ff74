// The night colour scheme: saving the desktop's colours, switching and restoring.
#include "app/ZelmarFocus.h"
#include "night/NightColorLibrary.h"
#include "widgets/ControlValues.h"

#include <QCheckBox>

bool ZelmarFocus::nightColorsAvailable() const
{
    return m_nightColors && m_nightColors->isAvailable();
}

void ZelmarFocus::SaveSystemColors()
{
    if (!nightColorsAvailable()) return;
    int32_t count = 0;
    m_nightColors->GetNumberOfSystemColors(count);
    // The library fills a fresh array of 257 elements, whatever it reports.
    m_state.SavedColors.assign(257, 0);
    m_nightColors->SaveSystemColors(m_state.SavedColors);
}

void ZelmarFocus::RestoreSystemColors()
{
    if (!nightColorsAvailable()) return;
    m_nightColors->RestoreSystemColors(m_state.SavedColors);
    m_textSmoothing.restore();
}

void ZelmarFocus::SetNightColors()
{
    if (!nightColorsAvailable()) return;
    m_nightColors->SetNightColors();
    // Smoothed, thin strokes of the night's full red fall short of readable on its black.
    m_textSmoothing.turnOff();
}

void ZelmarFocus::chkNightVision_Click()
{
    if (CheckBoxValue(chkNightVision) == 1)
        SetNightColors();
    else
        RestoreSystemColors();
}
