#include "StalePositionToolTip.h"

#include <algorithm>

QString LastReadText(const QDateTime& lastRead, const QDateTime& now)
{
    // A clock set back shows no negative age.
    const qint64 secondsAgo = std::max<qint64>(0, lastRead.secsTo(now));
    return QStringLiteral("Last read %1, %2 s ago")
        .arg(lastRead.time().toString(QStringLiteral("HH:mm:ss")))
        .arg(secondsAgo);
}
