#pragma once

#include "core/TextConversions.h"

#include <QString>

// The window's own texts that change at run time: the status line, the
// messages and the captions that handlers switch.

inline constexpr char kNotConnectedStatus[] = "Status: Not Connected";
inline constexpr char kDisconnectedStatus[] = "Status: Disconnected";
inline QString ConnectedStatus(int16_t portNumber)
{
    return QStringLiteral("Status: Connected to COMM ") + IntegerToText(portNumber);
}
// The settings file is there but could not be read: the window runs on the
// defaults and leaves the file as it is.
inline constexpr char kSettingsUnreadableStatus[] = "Status: Settings unreadable, left unchanged";
inline QString SettingsUnreadableMessage(const QString& location, const QString& why)
{
    return QStringLiteral("zelmarfocus: The settings file %1 cannot be read (%2); it will not be changed.")
        .arg(location, why);
}
// While a lost device is watched for and not back: which device, so that the
// user sees why another one under its name is not taken.
inline QString WaitingStatus(const QString& device)
{
    return QStringLiteral("Status: Waiting for ") + device;
}
inline QString ReceivedStatus(const QString& received)
{
    return QStringLiteral("Received: ") + received;
}

inline constexpr char kPortNotAvailableMessage[] = "Port not available";
inline constexpr char kPortDisconnectedMessage[] = "Port is disconnected";

inline constexpr char kConnectCaption[] = "Connect";
inline constexpr char kDisconnectCaption[] = "Disconnect";
inline constexpr char kReadContinuouslyCaption[] = "Read Continuously";
inline constexpr char kStopCaption[] = "Stop";
