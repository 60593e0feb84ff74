// Any text through the number conversions that the settings, the poll-time box
// and the focuser's reply go through, checked against the C library's strtof
// in the C locale as an independent reader of the same grammar.
#include "FuzzSupport.h"

#include "core/PositionFormat.h"
#include "core/TextConversions.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <locale.h>

namespace {

QString describe(const QString& text, const std::optional<float>& value)
{
    return QStringLiteral("text \"%1\" gave %2")
        .arg(Escaped(text), value ? QString::number(double(*value), 'g', 9) : QStringLiteral("nothing"));
}

// [sign] digits [separator digits] [E [sign] digits] with blanks around it, as
// the user writes it; a digit on at least one side of the separator.
std::optional<std::string> referenceNumber(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7E) return std::nullopt; // only ASCII is compared
    }
    static const QString separator = QRegularExpression::escape(QLocale().decimalPoint());
    static const QRegularExpression grammar(
        QStringLiteral("^[ \\t\\n\\v\\f\\r]*([+-]?([0-9]+(%1[0-9]*)?|%1[0-9]+)([eE][+-]?[0-9]+)?)"
                       "[ \\t\\n\\v\\f\\r]*$")
            .arg(separator));
    const auto match = grammar.match(text);
    if (!match.hasMatch()) return std::string();
    QString number = match.captured(1);
    number.replace(QLocale().decimalPoint(), QStringLiteral("."));
    return number.toStdString();
}

void checkAgainstStrtof(const QString& text, const std::optional<float>& value)
{
    const auto number = referenceNumber(text);
    if (!number) return;
    if (number->empty()) {
        FUZZ_CHECK(!value, describe(text, value) + QStringLiteral(", yet it is no number"));
        return;
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    errno = 0;
    const float expected = strtof_l(number->c_str(), nullptr, cLocale);
    const QString detail =
        describe(text, value) + QStringLiteral(", strtof gave %1").arg(double(expected), 0, 'g', 9);
    if (std::isinf(expected)) {
        FUZZ_CHECK(!value, detail);
        return;
    }
    FUZZ_CHECK(value.has_value(), detail);
    if (std::fabs(expected) >= FLT_MIN || expected == 0.0F)
        FUZZ_CHECK(*value == expected, detail);
    else // below the normal range either reader may flush to zero
        FUZZ_CHECK(*value == expected || *value == 0.0F, detail);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseEnvironmentLocale();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto value = TextToSingle(text);
    FUZZ_CHECK(!value || std::isfinite(*value), describe(text, value));
    checkAgainstStrtof(text, value);

    // The focuser's reader takes what the user's reader takes, with the same value.
    const auto device = DeviceTextToSingle(text);
    if (value) FUZZ_CHECK(device && *device == *value, describe(text, device));

    const auto integer = TextToInteger(text);
    if (value) {
        const double rounded = std::nearbyint(double(*value));
        const bool fits = rounded >= -32768.0 && rounded <= 32767.0;
        FUZZ_CHECK(integer.has_value() == fits, describe(text, value));
        if (fits) FUZZ_CHECK(double(*integer) == rounded, describe(text, value));
    } else {
        FUZZ_CHECK(!integer, describe(text, value));
    }
    if (integer) {
        // A stored integer setting reads back as the same number.
        const QString written = IntegerToText(*integer);
        const auto back = TextToInteger(written);
        FUZZ_CHECK(back && *back == *integer, describe(written, value));
    }

    if (value) {
        // The zero mark as it is stored: seven significant digits. The text
        // reads back within half a unit of its seventh digit, and over the
        // next starts and closes it settles at once or after a step or two of
        // that last digit (where the single's own spacing is coarser than the
        // seventh digit, as just below 1E+28); it never wanders off.
        QString written = SingleToText(*value);
        auto back = TextToSingle(written);
        FUZZ_CHECK(back.has_value(), describe(written, back));
        FUZZ_CHECK(std::fabs(double(*back) - double(*value)) <= 6e-7 * std::fabs(double(*value)) + 1e-45,
                   describe(written, back));
        for (int run = 0; run < 3 && SingleToText(*back) != written; ++run) {
            const float previous = *back;
            written = SingleToText(previous);
            back = TextToSingle(written);
            FUZZ_CHECK(back.has_value(), describe(written, back));
            FUZZ_CHECK(std::fabs(double(*back) - double(previous)) <= 1.2e-6 * std::fabs(double(previous)),
                       describe(written, back));
        }
        FUZZ_CHECK(SingleToText(*back) == written, describe(written, back) + QStringLiteral(" still moving"));
        CheckPositionText(*value, FormatPosition(*value));
    }
    return 0;
}
