/*
 * Splits the text at its commas, reads the two numbers directly and looks up parity and stop bits
 * in tables of spellings. One bad field refuses the whole text, so no partly filled settings come
 * out.
 */
#include "LineSettings.h"

#include <QStringList>

#include <cstddef>

namespace {
template <typename Value> struct Spelling {
    const char* text;
    Value value;
};

constexpr Spelling<LineSettings::Parity> kParities[] = {{"N", LineSettings::Parity::None},
                                                        {"E", LineSettings::Parity::Even},
                                                        {"O", LineSettings::Parity::Odd},
                                                        {"M", LineSettings::Parity::Mark},
                                                        {"S", LineSettings::Parity::Space}};
// Compared as text, so "1.5" needs no fraction parsing and "2.0" is refused.
constexpr Spelling<LineSettings::StopBits> kStopBits[] = {{"1", LineSettings::StopBits::One},
                                                          {"1.5", LineSettings::StopBits::OneAndHalf},
                                                          {"2", LineSettings::StopBits::Two}};

// The match is exact; the caller trims the field and, for parity, raises it to upper case first.
template <typename Value, std::size_t N>
std::optional<Value> lookUp(const Spelling<Value> (&spellings)[N], const QString& text)
{
    for (const auto& spelling : spellings) {
        if (text == QLatin1String(spelling.text)) return spelling.value;
    }
    return std::nullopt;
}
} // namespace

std::optional<LineSettings> ParseLineSettings(const QString& text)
{
    const QStringList fields = text.split(QChar(','));
    // Empty fields count: "4800,,7,2" passes here and fails at the parity lookup.
    if (fields.size() != 4) return std::nullopt;
    bool baudOk = false;
    bool dataBitsOk = false;
    const qint32 baudRate = fields[0].trimmed().toInt(&baudOk);
    const auto parity = lookUp(kParities, fields[1].trimmed().toUpper());
    const int dataBits = fields[2].trimmed().toInt(&dataBitsOk);
    const auto stopBits = lookUp(kStopBits, fields[3].trimmed());
    // Must come before the optionals are dereferenced below.
    if (!baudOk || baudRate <= 0 || !parity || !dataBitsOk || dataBits < 5 || dataBits > 8 || !stopBits)
        return std::nullopt;
    return LineSettings{baudRate, *parity, dataBits, *stopBits};
}
