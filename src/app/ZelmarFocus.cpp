/*
 * Assembles the window from its services, connects controls, timers and the serial port to their
 * handlers, and keeps the colours in step with the desktop. The constructor first fills in missing
 * services, then makes the controls, and connects the handlers last. Closing the window runs the
 * shut-down steps, and a palette change recomputes the colours.
 */
#include "app/ZelmarFocus.h"
#include "core/SetpointCount.h"

#include "app/SettingsStore.h"
#include "core/PortMap.h"
#include "display/StalePositionMarker.h"
#include "link/CommPort.h"
#include "link/SerialCommPort.h"
#include "night/LoadedNightColorLibrary.h"
#include "widgets/Contrast.h"
#include "widgets/ControlValues.h"
#include "widgets/MessageBox.h"
#include "widgets/TabControl.h"
#include "widgets/UpDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

// A service the caller leaves null gets its default in the body. The folder is settled in the
// initialiser list because the default port and settings store are built from it.
ZelmarFocus::ZelmarFocus(ZelmarFocusServices services, QWidget* parent)
    : QWidget(parent)
    , serialPort(std::move(services.commPort))
    , m_settings(std::move(services.settings))
    , m_messages(std::move(services.messages))
    , m_nightColors(std::move(services.nightColors))
    , m_serialDevices(std::move(services.serialDevices))
    , m_configFolder(services.configFolder.isEmpty() ? UserConfigFolder() : services.configFolder)
{
    if (!serialPort) serialPort = std::make_unique<SerialCommPort>(m_configFolder);
    if (!m_serialDevices) m_serialDevices = std::make_unique<SystemSerialDevices>();
    if (!m_settings) {
        // The default folder is taken as bytes, since a path that is not valid text in the file
        // name encoding would not survive a trip through QString.
        const QByteArray folder =
            services.configFolder.isEmpty() ? UserConfigFolderBytes() : QFile::encodeName(m_configFolder);
        m_settings = std::make_unique<UserSettingsStore>(folder, QStringLiteral("ZelmarFocus"));
    }
    if (!m_messages) m_messages = std::make_unique<ModalMessageBox>(this);
    if (!m_nightColors) m_nightColors = std::make_unique<LoadedNightColorLibrary>();
    // The steps below use the controls, so they must exist by now. No handler is connected yet, so
    // the values set while making them run none.
    createControls();
    m_stalePositionMarker = new StalePositionMarker(txtFocusPosition);
    SetUpPortMenu();
    if (!nightColorsAvailable()) {
        // The box keeps its value, so the setting is written back unchanged.
        chkNightVision->setEnabled(false);
        chkNightVision->setToolTip(
            QStringLiteral("Night vision is not available: %1.").arg(m_nightColors->unavailableReason()));
    }
    applySystemColors();
    connectHandlers();
}

// Defined here, where the included headers make the service types complete for their deletion.
ZelmarFocus::~ZelmarFocus() = default;

// stateChanged, textChanged and currentIndexChanged also fire when code changes a value, so
// settings loaded after this run the same handlers as the user's own changes. The buttons' clicked
// signal does not fire for a changed caption or state.
void ZelmarFocus::connectHandlers()
{
    connect(cboPort, &QComboBox::currentIndexChanged, this, &ZelmarFocus::cboPort_Click);
    connect(cmdConnect, &QPushButton::clicked, this, &ZelmarFocus::cmdConnect_Click);
    connect(cmdReadFocus, &QPushButton::clicked, this, &ZelmarFocus::cmdReadFocus_Click);
    connect(cmdContinuous, &QPushButton::clicked, this, &ZelmarFocus::cmdContinuous_Click);
    connect(txtPollTime, &QLineEdit::textChanged, this, &ZelmarFocus::txtPollTime_Change);
    connect(chkOffset, &QCheckBox::stateChanged, this, &ZelmarFocus::chkOffset_Click);
    connect(cmdZero, &QPushButton::clicked, this, &ZelmarFocus::cmdZero_Click);
    for (int16_t row = 0; row < kSetpointCount; ++row)
        connect(cmdSet[row], &QPushButton::clicked, this, [this, row] { cmdSet_Click(row); });
    connect(chkNightVision, &QCheckBox::stateChanged, this, &ZelmarFocus::chkNightVision_Click);
    connect(&replyTimer, &IntervalTimer::tick, this, &ZelmarFocus::replyTimer_Tick);
    connect(&pollTimer, &IntervalTimer::tick, this, &ZelmarFocus::pollTimer_Tick);
    connect(&watchTimer, &IntervalTimer::tick, this, &ZelmarFocus::watchTimer_Tick);
    // The callback holds a plain pointer to the window, so the port must not call it once the
    // window is gone.
    serialPort->onDeviceLost([this] { serialPort_Lost(); });
}

void ZelmarFocus::closeEvent(QCloseEvent* event)
{
    // Runs before the close is accepted, so a message about a failed save appears while the window
    // is still open. A repeated close event finds the work done and returns at once.
    Unload();
    event->accept(); // closing always goes through
}

void ZelmarFocus::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        applySystemColors();
}

// The port list's background is the desktop's title-bar text colour, so it
// follows the colour scheme like every other colour of the window. Its text
// then needs a colour that reads on it: in a dark scheme the usual text colour
// is as light as that background.
void ZelmarFocus::applySystemColors()
{
    // Read from the application, not from this widget, whose own palette carries the override set
    // below; each pass thus starts from the desktop's colours.
    const QPalette desktop = QApplication::palette();
    const QColor background = desktop.color(QPalette::HighlightedText);
    const QColor text =
        ReadableTextColor(background, {desktop.color(QPalette::Text), desktop.color(QPalette::Highlight)});
    // Selected text likewise: on the desktop's highlight, in the highlighted-text
    // colour where that reads, else in the text colour or the nearest that reads.
    const QColor highlight = desktop.color(QPalette::Highlight);
    const QColor selected = ReadableTextColor(
        highlight, {desktop.color(QPalette::HighlightedText), desktop.color(QPalette::Text)});
    // Starts empty, so that only the roles set here are fixed and the others still follow the
    // inherited palette.
    QPalette listPalette;
    listPalette.setColor(QPalette::Button, background);
    listPalette.setColor(QPalette::Base, background);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        listPalette.setColor(role, text);
    listPalette.setColor(QPalette::HighlightedText, selected);
    cboPort->setPalette(listPalette);
    cboPort->setListPalette(listPalette);
    QPalette own;
    own.setColor(QPalette::HighlightedText, selected);
    // setPalette sends a PaletteChange, which leads through changeEvent back to this method.
    // Setting it only on a difference ends that round: the second pass finds the same mask and
    // colour and stops. The mask is compared too, because an inherited colour can match without
    // being set on the window.
    if (palette().resolveMask() != own.resolveMask() ||
        palette().color(QPalette::HighlightedText) != selected)
        setPalette(own);
}
