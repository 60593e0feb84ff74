/*
 * Converts the marks and scale to an indented JSON record and back, and holds the checks for
 * values and note lengths that the driver's handlers also use. Reading is all or nothing: the
 * format, array lengths and ranges are checked first, then each setpoint with its note, and one
 * failure discards the whole record.
 */
#include "MarksAndScale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Written into each record and compared on reading; a record without a format reads as 0 and is
// refused.
constexpr int kFormat = 1;

bool isReading(const QJsonValue& value)
{
    return value.isDouble() && std::isfinite(value.toDouble()) &&
           std::fabs(value.toDouble()) <= kReadingRange;
}

} // namespace

// Expects a terminated string. "é" is the bytes C3 A9: C3 counts, A9 does not, so the result is 1.
int CharacterCount(const char* utf8)
{
    int count = 0;
    for (const char* c = utf8; *c != '\0'; ++c) {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string SetpointName(const char* stem, std::size_t index, const char* tail)
{
    return std::string(stem) + std::to_string(index + 1) + tail;
}

bool IsReadingValue(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kReadingRange;
}

QByteArray MarksAndScaleToJson(const MarksAndScale& values)
{
    QJsonArray setpoints;
    QJsonArray notes;
    for (std::size_t i = 0; i < values.setpoints.size(); ++i) {
        setpoints.append(static_cast<double>(values.setpoints[i]));
        notes.append(values.notes[i]);
    }
    QJsonObject record{{"format", kFormat},
                       {"zeroMark", static_cast<double>(values.zeroMark)},
                       {"setpoints", setpoints},
                       {"notes", notes},
                       {"stepsPerUnit", values.stepsPerUnit},
                       {"stepsOrigin", values.stepsOrigin}};
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

std::optional<MarksAndScale> MarksAndScaleFromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject record = document.object();
    // A missing or mistyped entry becomes an empty array here, and the size check below refuses
    // it.
    const QJsonArray setpoints = record.value("setpoints").toArray();
    const QJsonArray notes = record.value("notes").toArray();
    const QJsonValue stepsPerUnit = record.value("stepsPerUnit");
    if (record.value("format").toInt() != kFormat || setpoints.size() != 4 || notes.size() != 4 ||
        !isReading(record.value("zeroMark")) || !isReading(record.value("stepsOrigin")) ||
        !stepsPerUnit.isDouble() || !(stepsPerUnit.toDouble() >= kFewestStepsPerUnit) ||
        !(stepsPerUnit.toDouble() <= kMostStepsPerUnit))
        return std::nullopt;
    MarksAndScale values;
    // The range check above keeps this cast within what a float can hold.
    values.zeroMark = static_cast<float>(record.value("zeroMark").toDouble());
    values.stepsPerUnit = stepsPerUnit.toDouble();
    values.stepsOrigin = record.value("stepsOrigin").toDouble();
    for (int i = 0; i < 4; ++i) {
        if (!isReading(setpoints[i]) || !notes[i].isString() ||
            CharacterCount(notes[i].toString().toUtf8().constData()) > kLongestNote)
            return std::nullopt;
        values.setpoints[static_cast<std::size_t>(i)] = static_cast<float>(setpoints[i].toDouble());
        values.notes[static_cast<std::size_t>(i)] = notes[i].toString();
    }
    return values;
}
