#pragma once

#include "app/TextConversions.h"

#include <QString>

// The texts of the status line.
inline QString NotConnectedStatus()
{
    return QStringLiteral("Status: Not Connected");
}
inline QString DisconnectedStatus()
{
    return QStringLiteral("Status: Disconnected");
}
inline QString ConnectedStatus(int16_t portNumber)
{
    return QStringLiteral("Status: Connected to COMM ") + IntegerToText(portNumber);
}
inline QString ReceivedStatus(const QString& received)
{
    return QStringLiteral("Received: ") + received;
}

inline QString PortNotAvailableMessage()
{
    return QStringLiteral("Port not available");
}
inline QString PortDisconnectedMessage()
{
    return QStringLiteral("Port is disconnected");
}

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
