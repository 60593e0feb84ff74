// The driver's properties: what each is, and when the clients see it.
#include "ZelmarFocusDriver.h"

#include "ReadingNumbers.h"
#include "UnitSerialConnection.h"

#include <libindi/indidriver.h>
#include <libindi/indilogger.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kDeviceName = "ZelmarFocus";
constexpr const char* kSetpointsTab = "Setpoints";

} // namespace

ZelmarFocusDriver::ZelmarFocusDriver()
{
    setVersion(ZELMAR_VERSION_MAJOR, ZELMAR_VERSION_MINOR);
}

const char* ZelmarFocusDriver::getDefaultName()
{
    return kDeviceName;
}

bool ZelmarFocusDriver::initProperties()
{
    INDI::DefaultDevice::initProperties();
    // A focuser to the clients, so that cameras can name it as theirs; it only reads.
    setDriverInterface(FOCUSER_INTERFACE);
    addDebugControl();
    addConfigurationControl();
    addPollPeriodControl();
    setDefaultPollingPeriod(1000);
    // The reply window must close before the next query goes out.
    setPollingPeriodRange(200, 600000);

    m_line = new UnitSerialConnection(this);
    m_line->registerHandshake([this] { return Handshake(); });
    m_line->registerPortSaver([this](const char* property) { savePortQuietly(property); });
    registerConnection(m_line);

    const char* dev = getDeviceName();
    // Labels stay short: KStars' panel cuts longer ones in the middle.
    m_readingNP[0].fill("POSITION", "Units", "%.5f", -kReadingRange, kReadingRange, 0, 0);
    m_readingNP.fill(dev, "READOUT_POSITION", "Reading", MAIN_CONTROL_TAB, IP_RO, 0, IPS_IDLE);
    m_stepsNP[0].fill("FOCUS_ABSOLUTE_POSITION", "Steps", "%.0f", 0, static_cast<double>(kLargestSteps), 0,
                      kNoSteps);
    // A client's new position is a guided move's target. Ekos takes any focuser
    // with these steps for one that moves, whatever their permission: they are
    // offered only while guided moves are on, and the same steps are always
    // there under a name of the readout's own.
    m_stepsNP.fill(dev, "ABS_FOCUS_POSITION", "Steps", MAIN_CONTROL_TAB, IP_RW, 0, IPS_IDLE);
    m_readoutStepsNP[0].fill("STEPS", "Steps", "%.0f", -1, static_cast<double>(kLargestSteps), 0, kNoSteps);
    m_readoutStepsNP.fill(dev, "READOUT_STEPS", "Reading in steps", MAIN_CONTROL_TAB, IP_RO, 0, IPS_IDLE);
    m_maxStepsNP[0].fill("FOCUS_MAX_VALUE", "Steps", "%.0f", 0, static_cast<double>(kLargestSteps), 0,
                         static_cast<double>(kLargestSteps));
    m_maxStepsNP.fill(dev, "FOCUS_MAX", "Max steps", MAIN_CONTROL_TAB, IP_RO, 0, IPS_OK);
    m_relativeNP[0].fill("RELATIVE_POSITION", "Units", "%.5f", -kReadingRange, kReadingRange, 0, 0);
    m_relativeNP.fill(dev, "READOUT_RELATIVE", "From zero", MAIN_CONTROL_TAB, IP_RO, 0, IPS_IDLE);

    m_zeroSP[0].fill("SET_ZERO", "Set zero", ISS_OFF);
    m_zeroSP.fill(dev, "FOCUS_ZERO", "Set zero", MAIN_CONTROL_TAB, IP_RW, ISR_ATMOST1, 0, IPS_IDLE);
    m_zeroMarkNP[0].fill("ZERO_MARK_VALUE", "Units", "%.5f", -kReadingRange, kReadingRange, 0, 0);
    m_zeroMarkNP.fill(dev, "ZERO_MARK", "Zero mark", MAIN_CONTROL_TAB, IP_RO, 0, IPS_IDLE);
    for (std::size_t i = 0; i < kSetpointCount; ++i) {
        m_setpointNP[i][0].fill(SetpointName("SETPOINT_", i), "Units", "%.5f", -kReadingRange, kReadingRange,
                                0, 0);
        m_setpointNP[i].fill(dev, SetpointName("SETPOINT_", i).c_str(), SetpointName("Setpoint ", i).c_str(),
                             kSetpointsTab, IP_RW, 0, IPS_IDLE);
        m_noteTP[i][0].fill(SetpointName("NOTE_", i), "Text", "");
        m_noteTP[i].fill(dev, SetpointName("SETPOINT_", i, "_NOTE").c_str(), SetpointName("Note ", i).c_str(),
                         kSetpointsTab, IP_RW, 0, IPS_IDLE);
        m_setSP[i].fill(SetpointName("SET_", i), SetpointName("Setpoint ", i), ISS_OFF);
        m_nearnessLP[i].fill(SetpointName("NEARNESS_", i).c_str(), SetpointName("Setpoint ", i).c_str(),
                             IPS_IDLE);
    }
    m_setSP.fill(dev, "SETPOINT_SET", "Take reading", kSetpointsTab, IP_RW, ISR_ATMOST1, 0, IPS_IDLE);
    m_nearnessLP.fill(dev, "SETPOINT_NEARNESS", "Nearness", kSetpointsTab, IPS_IDLE);
    m_stepsPerUnitNP[0].fill("STEPS", "Steps", "%.6g", kFewestStepsPerUnit, kMostStepsPerUnit, 0,
                             m_values.stepsPerUnit);
    m_stepsPerUnitNP.fill(dev, "STEPS_PER_UNIT", "Steps/unit", OPTIONS_TAB, IP_RW, 0, IPS_IDLE);
    m_originNP[0].fill("ORIGIN", "Units", "%.5f", -kReadingRange, kReadingRange, 0, m_values.stepsOrigin);
    m_originNP.fill(dev, "STEPS_ORIGIN", "Steps origin", OPTIONS_TAB, IP_RW, 0, IPS_IDLE);
    initGuidedMoveProperties();
    showValues();
    return true;
}

void ZelmarFocusDriver::ISGetProperties(const char* dev)
{
    INDI::DefaultDevice::ISGetProperties(dev);
    // The stored values are in place before anything can store them again.
    if (!m_valuesLoaded) loadValues();
}

bool ZelmarFocusDriver::updateProperties()
{
    // libindi counts a connection in Alert as not connected; the driver's own
    // flag keeps polling and reconnecting through a lost port.
    m_online = isConnected();
    if (m_online) {
        defineProperty(m_readingNP);
        defineProperty(m_readoutStepsNP);
        defineProperty(m_maxStepsNP);
        defineProperty(m_relativeNP);
        defineValueProperties();
        defineGuidedMoveProperties();
        m_defined = true;
        offerMoves(guidedMovesOn());
        if (!m_valuesNote.empty()) {
            LOGF_WARN("%s", m_valuesNote.c_str());
            m_valuesNote.clear();
        }
        if (m_position) publishReading();
        if (m_pollTimer < 0) m_pollTimer = SetTimer(getCurrentPollingPeriod());
    } else {
        stopTimers();
        if (m_defined) {
            stopGuidedMove("Disconnected");
            offerMoves(false);
            m_readoutStepsNP[0].setValue(kNoSteps);
            m_readoutStepsNP.setState(IPS_ALERT);
            m_readoutStepsNP.apply();
            for (const char* name : {m_readingNP.getName(), m_readoutStepsNP.getName(),
                                     m_maxStepsNP.getName(), m_relativeNP.getName()})
                deleteProperty(name);
            deleteValueProperties();
            deleteGuidedMoveProperties();
            m_defined = false;
        }
    }
    return true;
}

void ZelmarFocusDriver::defineValueProperties()
{
    defineProperty(m_zeroSP);
    defineProperty(m_zeroMarkNP);
    for (std::size_t i = 0; i < kSetpointCount; ++i) {
        defineProperty(m_setpointNP[i]);
        defineProperty(m_noteTP[i]);
    }
    defineProperty(m_setSP);
    defineProperty(m_nearnessLP);
    defineProperty(m_stepsPerUnitNP);
    defineProperty(m_originNP);
}

void ZelmarFocusDriver::deleteValueProperties()
{
    deleteProperty(m_zeroSP.getName());
    deleteProperty(m_zeroMarkNP.getName());
    for (std::size_t i = 0; i < kSetpointCount; ++i) {
        deleteProperty(m_setpointNP[i].getName());
        deleteProperty(m_noteTP[i].getName());
    }
    deleteProperty(m_setSP.getName());
    deleteProperty(m_nearnessLP.getName());
    deleteProperty(m_stepsPerUnitNP.getName());
    deleteProperty(m_originNP.getName());
}

bool ZelmarFocusDriver::Disconnect()
{
    m_online = false;
    stopTimers();
    m_portLost = false;
    m_silent = false;
    return INDI::DefaultDevice::Disconnect();
}

bool ZelmarFocusDriver::saveConfigItems(FILE* file)
{
    INDI::DefaultDevice::saveConfigItems(file);
    saveGuidedMoveItems(file);
    return true;
}

void ZelmarFocusDriver::savePortQuietly(const char* property)
{
    char port[MAXINDINAME];
    saveQuietly(property, IUGetConfigText(getDeviceName(), property, "PORT", port, sizeof port) == 0);
}

void ZelmarFocusDriver::saveQuietly(const char* property, bool alreadyInFile)
{
    // libindi edits a property already in its file without a word, but a
    // first save writes the whole file and tells every client twice.
    if (alreadyInFile) {
        saveConfig(true, property);
        return;
    }
    char error[MAXRBUF];
    FILE* file = IUGetConfigFP(nullptr, getDeviceName(), "w", error);
    if (file == nullptr) {
        LOGF_WARN("Cannot store %s: %s", property, error);
        return;
    }
    IUSaveConfigTag(file, 0, getDeviceName(), 1);
    saveConfigItems(file);
    IUSaveConfigTag(file, 1, getDeviceName(), 1);
    std::fclose(file);
}
