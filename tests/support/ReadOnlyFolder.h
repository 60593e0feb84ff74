#pragma once

#include <QFile>
#include <QString>

// Takes the write permission from a folder. False when this user can write
// into it anyway (root): then nothing that a test expects to fail there can
// fail, and the folder is left writable.
inline bool MakeReadOnly(const QString& folder)
{
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner)) return false;
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly)) return true;
    probe.close();
    probe.remove();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return false;
}
