#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// How long continuous reading may go without a parsed position before the
// shown one no longer counts as live: three poll times, and never less than a
// second, so that a short poll time does not flicker the marker on one lost reply.
int StaleAfterMs(int16_t pollTime);

// The tooltip of a position that is no longer live: "Last read 21:14:05, 12 s ago".
QString LastReadText(const QDateTime& lastRead, const QDateTime& now);
