#include "FuzzSupport.h"

#include "core/TextConversions.h"

#include <QLocale>
#include <QRegularExpression>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

void UseEnvironmentLocale()
{
    const char* asked = std::getenv("LC_ALL");
    if (asked == nullptr || *asked == '\0') asked = std::getenv("LANG");
    if (std::setlocale(LC_ALL, "") == nullptr) {
        std::fprintf(stderr, "fuzz: locale %s is not installed\n", asked ? asked : "(none)");
        std::abort();
    }
    std::fprintf(stderr, "fuzz: locale %s, C library separator '%s', Qt separator '%s'\n",
                 asked ? asked : "C", std::localeconv()->decimal_point,
                 QLocale().decimalPoint().toUtf8().constData());
}

void FuzzFailure(const char* property, const QString& detail)
{
    std::fprintf(stderr, "fuzz: property broken: %s\n  %s\n", property, detail.toUtf8().constData());
    std::abort();
}

QString Escaped(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QChar('\\'))
            shown += c;
        else
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
    }
    return shown;
}

void CheckPositionText(float value, const QString& text)
{
    const QString detail =
        QStringLiteral("value %1, text \"%2\"").arg(double(value), 0, 'g', 9).arg(Escaped(text));
    static const QRegularExpression shape(
        QStringLiteral("^-?[0-9]+%1[0-9]{5}$").arg(QRegularExpression::escape(QLocale().decimalPoint())));
    FUZZ_CHECK(shape.match(text).hasMatch(), detail);
    FUZZ_CHECK(text != QStringLiteral("-0%100000").arg(QLocale().decimalPoint()), detail);
    const auto back = TextToSingle(text);
    FUZZ_CHECK(back.has_value(), detail);
    const double ulp = std::fmax(std::nextafter(std::fabs(value), INFINITY) - std::fabs(value),
                                 std::nextafter(std::fabs(*back), INFINITY) - std::fabs(*back));
    FUZZ_CHECK(std::fabs(double(*back) - double(value)) <= 5e-6 + 2 * ulp, detail);
}
