#include "ReadingAge.h"

#include <algorithm>

namespace {
constexpr int kPollTimesBeforeStale = 3;
constexpr int kShortestStaleMs = 1000;
} // namespace

int StaleAfterMs(int16_t pollTime)
{
    return std::max(kPollTimesBeforeStale * int(pollTime), kShortestStaleMs);
}

QString LastReadText(const QDateTime& lastRead, const QDateTime& now)
{
    // A clock set back shows no negative age.
    const qint64 secondsAgo = std::max<qint64>(0, lastRead.secsTo(now));
    return QStringLiteral("Last read %1, %2 s ago")
        .arg(lastRead.time().toString(QStringLiteral("HH:mm:ss")))
        .arg(secondsAgo);
}
