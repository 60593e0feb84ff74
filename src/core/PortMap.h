#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Where COMn lives on this computer: the device that the link
// <config>/ZelmarFocus/ports/COMn points to, else /dev/ttyS<n-1>. The link is
// followed to the real device, so that one device always gets the same lock.
QString DevicePathForPort(int portNumber, const QString& configFolder);

// Every name the port's device goes by on the way there: each path the link
// leads through (a stable name such as /dev/serial/by-id/usb-...), then the
// device as DevicePathForPort gives it, last. Other programs may have locked
// the device under any of them.
QStringList DevicePathsForPort(int portNumber, const QString& configFolder);

// The same for a path given as it is (the INDI driver's port): the path itself,
// each path it leads through when it is a link, then the device it ends at, last.
QStringList DevicePathsFrom(const QString& path);

// $XDG_CONFIG_HOME, else ~/.config: the folder that holds the settings too.
// Not QStandardPaths: it keeps a relative XDG_CONFIG_HOME, which the XDG rule
// says to ignore.
QString UserConfigFolder();
// The same folder as the bytes of its name, which need not be UTF-8.
QByteArray UserConfigFolderBytes();

QString PortLinkFolder(const QString& configFolder);
