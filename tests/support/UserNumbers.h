#pragma once

#include <QLocale>
#include <QString>

// A number text as the user of this run writes it: the point of the literal
// becomes their decimal separator. The tests run in a point and a comma locale.
inline QString UserNumber(const char* text)
{
    return QString::fromLatin1(text).replace(QChar('.'), QLocale().decimalPoint());
}
