#pragma once

#include "app/ReadoutState.h"
#include "app/SettingsStore.h"
#include "core/SetpointCount.h"
#include "link/CommPort.h"
#include "link/SerialDevices.h"
#include "night/NightColorLibrary.h"
#include "widgets/DropDownList.h"
#include "widgets/IntervalTimer.h"
#include "widgets/MessageBox.h"
#include "widgets/TextSmoothing.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class PictureBox;
class StalePositionMarker;
class TabControl;
class UpDown;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// What the window talks to outside itself; each has a real default.
struct ZelmarFocusServices {
    std::unique_ptr<CommPort> commPort;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<MessageBox> messages;
    std::unique_ptr<NightColorLibrary> nightColors;
    std::unique_ptr<SerialDeviceList> serialDevices;
    QString configFolder; // where the ports folder is; the user's config folder when empty
};

// The readout window: its controls, its one state record, and a handler for
// every user action and timer tick. The files of a subsystem folder that
// include this header implement the window's handlers for that subsystem.
// Handler names (cmdConnect_Click, replyTimer_Tick) are the window's event names;
// the m_ members are the program's own.
class ZelmarFocus : public QWidget {
    Q_OBJECT
public:
    explicit ZelmarFocus(ZelmarFocusServices services = {}, QWidget* parent = nullptr);
    ~ZelmarFocus() override;

    // Window (app/)
    void Load();
    void Unload();

    // Focuser link (link/)
    void cboPort_Click();
    void cboPort_ContextMenu(const QPoint& position);
    void cmdConnect_Click();
    void cmdReadFocus_Click();
    void replyTimer_Tick();
    void cmdContinuous_Click();
    void pollTimer_Tick();
    void txtPollTime_Change();
    void serialPort_Lost();
    void watchTimer_Tick();

    // Position display and setpoints (display/)
    void chkOffset_Click();
    void cmdZero_Click();
    void cmdSet_Click(int16_t Index);

    // Night vision (night/)
    void chkNightVision_Click();

    // Marks the shown position when it is no longer live.
    StalePositionMarker& stalePositionMarker() const { return *m_stalePositionMarker; }
    // The port list's menu of the serial devices present now.
    std::unique_ptr<QMenu> MakePortMenu();
    // Each list entry's tooltip: what it opens now.
    void RefreshPortToolTips();

    ReadoutState& state() { return m_state; }
    const ReadoutState& state() const { return m_state; }
    bool nightColorsAvailable() const;

    // Controls, named as in the layout.
    TabControl* tabs = nullptr;
    PictureBox* picLogo = nullptr;
    QGroupBox* fraPort = nullptr;
    DropDownList* cboPort = nullptr;
    QGroupBox* fraPollTime = nullptr;
    UpDown* updPollTime = nullptr;
    QLineEdit* txtPollTime = nullptr;
    QPushButton* cmdConnect = nullptr;
    QLabel* lblStat = nullptr;
    QCheckBox* chkNightVision = nullptr;
    QGroupBox* fraFocusPos = nullptr;
    QLineEdit* txtFocusPosition = nullptr;
    QPushButton* cmdReadFocus = nullptr;
    QPushButton* cmdContinuous = nullptr;
    QCheckBox* chkOffset = nullptr;
    QPushButton* cmdZero = nullptr;
    std::array<QPushButton*, kSetpointCount> cmdSet{};
    std::array<QLineEdit*, kSetpointCount> txtSetpoint{};
    std::array<QLineEdit*, kSetpointCount> txtNote{};
    IntervalTimer replyTimer;
    IntervalTimer pollTimer;
    // Looks for a lost port's device to come back; runs only while it is missing.
    IntervalTimer watchTimer;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createControls();
    void applyKeyboardOrder();
    void connectHandlers();
    void applySystemColors();
    void SetUpPortMenu();

    void SetModemLines(bool raised);
    void OpenLink();
    void SendPositionQuery();
    void ReportPortLoss();
    void StartPortWatch();
    void EndPortWatch();
    void EndContinuousReading();
    void PauseContinuousReading();
    void ResumeContinuousReading();
    // False when the offset value leaves the single-precision range: the box keeps its text.
    bool ShowFocusPosition();
    void ColorSetpoints();
    void SaveSystemColors();
    void RestoreSystemColors();
    void SetNightColors();

    void loadSettings();
    void saveSettings();
    QString readSetting(const QString& key, const QString& defaultText);
    void writeSetting(const QString& key, const QString& text);

    ReadoutState m_state;
    std::unique_ptr<CommPort> serialPort;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<MessageBox> m_messages;
    std::unique_ptr<NightColorLibrary> m_nightColors;
    // Off while the night colours are on.
    TextSmoothing m_textSmoothing;
    std::unique_ptr<SerialDeviceList> m_serialDevices;
    QString m_configFolder;
    StalePositionMarker* m_stalePositionMarker = nullptr;
    bool m_reportingPortLoss = false;
    bool m_pollingPaused = false; // continuous reading waits for the link to come back
    bool m_unloaded = false;
};
