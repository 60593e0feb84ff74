// The marks and the scale in the driver's own file: loaded once, before any
// client can change them, carried over once from INDI's configuration where an
// older version kept them, stored at each change.
#include "MarksAndScale.h"
#include "ReadingNumbers.h"
#include "ZelmarFocusDriver.h"

#include <libindi/indidriver.h>
#include <libindi/indilogger.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What an old note may hold when it is carried over from INDI's configuration.
constexpr int kLongestOldNote = 1 << 20;

// Beside INDI's configuration of the device (~/.indi/ZelmarFocus_config.xml).
std::string valuesPath(const char* device)
{
    if (const char* config = std::getenv("INDICONFIG"); config != nullptr && *config != '\0') {
        std::string path(config);
        const auto slash = path.rfind('/');
        return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + device +
               "_values.json";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.indi/" + device + "_values.json";
}

} // namespace

// The values as the properties show them.
void ZelmarFocusDriver::showValues()
{
    m_zeroMarkNP[0].setValue(ShownReading(m_values.zeroMark));
    for (std::size_t i = 0; i < kSetpointCount; ++i) {
        m_setpointNP[i][0].setValue(ShownReading(m_values.setpoints[i]));
        m_noteTP[i][0].setText(m_values.notes[i].toUtf8().constData());
    }
    m_stepsPerUnitNP[0].setValue(m_values.stepsPerUnit);
    m_originNP[0].setValue(m_values.stepsOrigin);
}

void ZelmarFocusDriver::loadValues()
{
    m_valuesLoaded = true;
    m_valuesFile = std::make_unique<MarksAndScaleFile>(valuesPath(getDeviceName()));
    const MarksAndScaleFile::Loaded loaded = m_valuesFile->load();
    switch (loaded.found) {
    case MarksAndScaleFile::Found::Values: m_values = loaded.values; break;
    case MarksAndScaleFile::Found::Copy:
        m_values = loaded.values;
        m_valuesNote = "The stored values in " + m_valuesFile->path() +
                       " were damaged or missing: those of " + m_valuesFile->copyPath() + " are used.";
        break;
    case MarksAndScaleFile::Found::DamagedOnly:
        m_valuesNote =
            "The stored values in " + m_valuesFile->path() +
            " were damaged and no good copy was left: the defaults are used; the damaged file is kept as " +
            m_valuesFile->damagedPath() + ".";
        break;
    case MarksAndScaleFile::Found::Nothing: {
        // Once: an existing user's values come over from INDI's configuration,
        // where they were kept before.
        const char* device = getDeviceName();
        double value = 0.0;
        if (IUGetConfigNumber(device, "STEPS_PER_UNIT", "STEPS", &value) == 0 &&
            value >= kFewestStepsPerUnit && value <= kMostStepsPerUnit)
            m_values.stepsPerUnit = value;
        if (IUGetConfigNumber(device, "ZERO_MARK", "ZERO_MARK_VALUE", &value) == 0 && IsReadingValue(value))
            m_values.zeroMark = static_cast<float>(value);
        for (std::size_t i = 0; i < kSetpointCount; ++i) {
            if (IUGetConfigNumber(device, "SETPOINTS", SetpointName("SETPOINT_", i).c_str(), &value) == 0 &&
                IsReadingValue(value))
                m_values.setpoints[i] = static_cast<float>(value);
            std::vector<char> note(kLongestOldNote + 1);
            if (IUGetConfigText(device, "SETPOINT_NOTES", SetpointName("NOTE_", i).c_str(), note.data(),
                                static_cast<int>(note.size())) == 0)
                m_values.notes[i] = QString::fromUtf8(note.data()).left(kLongestNote);
        }
        storeValues();
        break;
    }
    }
    if (!m_valuesNote.empty()) std::fprintf(stderr, "%s\n", m_valuesNote.c_str());
    showValues();
}

void ZelmarFocusDriver::storeValues()
{
    // Quietly: a change is confirmed to the client only once it is on the disk.
    std::string error;
    if (m_valuesFile->save(m_values, &error)) {
        m_storeFailed = false;
        return;
    }
    if (!m_storeFailed) LOGF_ERROR("Cannot store the values: %s", error.c_str());
    m_storeFailed = true;
}
