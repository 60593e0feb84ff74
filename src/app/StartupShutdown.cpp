// Start-up and shut-down of the window, and the per-user settings.
#include "app/SettingsStore.h"
#include "app/WindowTexts.h"
#include "app/ZelmarFocus.h"
#include "core/PositionFormat.h"
#include "core/SetpointCount.h"
#include "core/TextConversions.h"
#include "widgets/ControlValues.h"
#include "widgets/MessageBox.h"
#include "widgets/UpDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

namespace {
const QString kApplication = QStringLiteral("ZelmarFocus");
const QString kSection = QStringLiteral("User");

QString setpointKey(int row)
{
    return QStringLiteral("Setpoint%1").arg(row + 1);
}
QString noteKey(int row)
{
    return QStringLiteral("Note%1").arg(row + 1);
}
} // namespace

QString ZelmarFocus::readSetting(const QString& key, const QString& defaultText)
{
    return m_settings->read(kApplication, kSection, key, defaultText);
}

void ZelmarFocus::writeSetting(const QString& key, const QString& text)
{
    m_settings->write(kApplication, kSection, key, text);
}

void ZelmarFocus::Load()
{
    m_state.Connected = false;
    m_state.PortNumber = 1;
    m_state.PollTime = 1000;
    m_state.ContinuousMode = false;
    m_state.FocusPosition = 0.0F;
    m_state.ZeroOffset = 0.0F;
    m_state.SetpointValue = {0.0F, 0.0F, 0.0F, 0.0F};

    lblStat->setText(kNotConnectedStatus);
    cmdReadFocus->setEnabled(false);
    cmdContinuous->setEnabled(false);

    // Before any setting is read, so that shut-down gives the desktop back the
    // colours it had before this program changed any.
    SaveSystemColors();

    loadSettings();
    if (const QString problem = m_settings->readProblem(); !problem.isEmpty()) {
        lblStat->setText(kSettingsUnreadableStatus);
        std::fprintf(stderr, "%s\n", qPrintable(SettingsUnreadableMessage(m_settings->location(), problem)));
    }
}

// Each step stands alone: a missing or unreadable key leaves what the earlier
// steps set and start-up goes on with the next one.
void ZelmarFocus::loadSettings()
{
    if (const auto port = TextToInteger(readSetting(QStringLiteral("Port"), QStringLiteral("1"))))
        m_state.PortNumber = *port;
    if (const auto poll = TextToInteger(readSetting(QStringLiteral("PollTime"), QStringLiteral("1000"))))
        m_state.PollTime = *poll;

    // -32768 has no list index; any index outside -1..9 leaves the list showing no entry.
    if (m_state.PortNumber != INT16_MIN) SetListIndex(cboPort, m_state.PortNumber - 1);
    updPollTime->setValue(m_state.PollTime);
    txtPollTime->setText(IntegerToText(m_state.PollTime));

    for (int row = 0; row < kSetpointCount; ++row)
        txtSetpoint[row]->setText(readSetting(setpointKey(row), QStringLiteral("Setpoint %1").arg(row + 1)));
    for (int row = 0; row < kSetpointCount; ++row) {
        txtNote[row]->setText(readSetting(noteKey(row), QStringLiteral("Note %1").arg(row + 1)));
        txtNote[row]->setCursorPosition(0); // a long note shows its beginning
    }

    // Numbers this program wrote come back even when the user's decimal
    // separator changed since: the zero mark above all.
    if (const auto offset = StoredTextToSingle(readSetting(QStringLiteral("Offset"), QStringLiteral("0"))))
        m_state.ZeroOffset = *offset;

    // The setpoints are parsed before "Display Offset" is applied: its handler
    // rewrites the boxes from the values, relative to the zero mark when on.
    for (int row = 0; row < kSetpointCount; ++row) {
        if (const auto value = StoredTextToSingle(txtSetpoint[row]->text()))
            m_state.SetpointValue[row] = *value;
    }

    if (const auto display = TextToInteger(readSetting(QStringLiteral("DisplayOffset"), QStringLiteral("0"))))
        SetCheckBoxValue(chkOffset, *display);
    if (const auto night = TextToInteger(readSetting(QStringLiteral("NightVision"), QStringLiteral("0"))))
        SetCheckBoxValue(chkNightVision, *night);
}

void ZelmarFocus::Unload()
{
    if (m_unloaded) return;
    m_unloaded = true;
    EndPortWatch(); // a device that comes back after the window closed is left alone
    // Written first, so that a message about it still comes in the colours the
    // user sees by; the desktop's own come back once it is dismissed.
    saveSettings();
    RestoreSystemColors();
}

void ZelmarFocus::saveSettings()
{
    writeSetting(QStringLiteral("Port"), IntegerToText(m_state.PortNumber));
    writeSetting(QStringLiteral("PollTime"), IntegerToText(m_state.PollTime));
    // In the offset display the boxes show setpoint minus zero mark; the
    // settings keep the setpoints as read, so the next start restores the same
    // values and shows them against the same zero mark.
    const bool offsetDisplay = CheckBoxValue(chkOffset) != 0;
    for (int row = 0; row < kSetpointCount; ++row) {
        writeSetting(setpointKey(row),
                     offsetDisplay ? FormatPosition(m_state.SetpointValue[row]) : txtSetpoint[row]->text());
    }
    for (int row = 0; row < kSetpointCount; ++row)
        writeSetting(noteKey(row), txtNote[row]->text());
    writeSetting(QStringLiteral("Offset"), SingleToText(m_state.ZeroOffset));
    writeSetting(QStringLiteral("DisplayOffset"),
                 IntegerToText(static_cast<int16_t>(CheckBoxValue(chkOffset))));
    writeSetting(QStringLiteral("NightVision"),
                 IntegerToText(static_cast<int16_t>(CheckBoxValue(chkNightVision))));
    if (!m_settings->flush()) {
        m_messages->show(
            QStringLiteral("Your settings could not be saved to %1.").arg(m_settings->location()));
    }
}
