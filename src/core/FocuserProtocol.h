#pragma once

#include <QString>

// What the readout unit speaks.

// The unit's line: 4800 baud, even parity, 7 data bits, 2 stop bits.
inline QString FocuserLineSettings()
{
    return QStringLiteral("4800,E,7,2");
}
// The position query: a question mark and a carriage return, no line feed.
inline QString PositionQuery()
{
    return QStringLiteral("?\r");
}

// The unit's whole allowance for its answer: whatever has arrived 150 ms after
// a query is the reply.
constexpr int kReplyWindowMs = 150;
