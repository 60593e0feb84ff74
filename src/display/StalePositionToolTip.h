#pragma once

#include <QDateTime>
#include <QString>

// The tooltip of a position that is no longer live: "Last read 21:14:05, 12 s ago".
QString LastReadText(const QDateTime& lastRead, const QDateTime& now);
