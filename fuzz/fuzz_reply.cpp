// Any bytes as the text one reply tick takes from the port, through the parse,
// the position display (plain and against a zero mark) and the setpoint
// nearness. The lines after the first CR give the zero mark and the setpoints,
// so the fuzzer steers them with the same bytes.
#include "FuzzSupport.h"

#include "core/Nearness.h"
#include "core/PositionFormat.h"
#include "core/ReplyParser.h"
#include "core/TextConversions.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

QString describe(const QString& received)
{
    return QStringLiteral("received \"%1\"").arg(Escaped(received));
}

void checkNearness(float setpoint, float position, const QString& detail)
{
    const Nearness nearness = NearnessOf(setpoint, position);
    FUZZ_CHECK(nearness == NearnessOf(position, setpoint), detail);
    FUZZ_CHECK((nearness == Nearness::Exact) == (setpoint == position), detail);
    const float distance = std::fabs(setpoint - position);
    if (nearness == Nearness::Near) FUZZ_CHECK(distance < 0.002F, detail);
    if (nearness == Nearness::Away) FUZZ_CHECK(!(distance < 0.002F), detail);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseEnvironmentLocale();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As the serial layer hands it over: one character per byte.
    const QString received =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ParsedReply reply = ParseReply(received);
    const auto cr = received.indexOf(QChar('\r'));

    switch (reply.kind) {
    case ParsedReply::Kind::NoPosition:
        FUZZ_CHECK(received.startsWith(QChar('?')) || cr < 0, describe(received));
        return 0;
    case ParsedReply::Kind::Unreadable:
        FUZZ_CHECK(!received.startsWith(QChar('?')) && cr >= 0, describe(received));
        FUZZ_CHECK(!DeviceTextToSingle(received.left(cr)), describe(received));
        return 0;
    case ParsedReply::Kind::Position: break;
    }
    FUZZ_CHECK(!received.startsWith(QChar('?')) && cr >= 0, describe(received));
    const float position = reply.position;
    FUZZ_CHECK(std::isfinite(position), describe(received));
    // The unit's digits with a point are read the same in every locale.
    const auto pointRead = TextToSingle(received.left(cr), QLocale::c());
    if (pointRead) FUZZ_CHECK(*pointRead == position, describe(received));

    CheckPositionText(position, FormatPosition(position));

    const QStringList lines = received.mid(cr + 1).split(QChar('\r'));
    float zeroMark = 0.0F;
    if (const auto zero = DeviceTextToSingle(lines.value(0))) zeroMark = *zero;
    if (const auto offset = OffsetValue(position, zeroMark)) {
        FUZZ_CHECK(*offset == position - zeroMark, describe(received));
        CheckPositionText(*offset, FormatPosition(*offset));
    } else {
        FUZZ_CHECK(std::isinf(position - zeroMark), describe(received));
    }

    checkNearness(position, position, describe(received));
    for (qsizetype i = 1; i < lines.size() && i <= 4; ++i) {
        if (const auto setpoint = DeviceTextToSingle(lines[i]))
            checkNearness(*setpoint, position, describe(received));
    }
    return 0;
}
