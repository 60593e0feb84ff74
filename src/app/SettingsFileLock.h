#pragma once

#include <QByteArray>

// Held while a save reads the file again and replaces it: another program
// saving the same file waits for it. An flock() on <file>.lock, which Qt's own
// lock file (QSettings in other programs) holds too while it writes, and which
// the kernel drops with its holder however it ends.
//
// Only a regular file is taken as the lock, opened without following a link
// and without waiting for a FIFO's writer; anything else fails at once.
class SettingsFileLock {
public:
    SettingsFileLock(const QByteArray& lockPath, int waitMs);
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_created = false; // only a lock file this program made is removed
};
