#pragma once

#include <QByteArray>
#include <QString>

// The settings file on disk, read and replaced with the checks a user's file
// deserves. Paths are bytes: a name that is not UTF-8 is still the user's name.

// Larger than this is no settings file of this program (a note of a megabyte
// still fits): it is left alone.
inline constexpr qsizetype kSettingsFileMaxBytes = 4 << 20;

struct SettingsFileContent {
    enum class State {
        Read,      // the whole regular file is in `bytes`
        Absent,    // nothing there yet: a save creates `target`
        Unreadable // something is there that cannot be read whole: never to be replaced
    };
    State state = State::Absent;
    QByteArray bytes;
    // The file that was read, as the kernel found it through every link (so
    // the file read is the file replaced), or the name a save would create.
    // Empty when a save has nowhere to go.
    QByteArray target;
    QString problem; // why it cannot be read, for the user
};

// The file at the path, read whole from the one descriptor that opened it.
// Never waits: a FIFO or a device at the path is Unreadable.
SettingsFileContent ReadSettingsFile(const QByteArray& path);

// Puts the bytes in place of the regular file `target` (or creates it): written
// to a hidden name of this program's own beside it, flushed to the disk and
// renamed over it. On any failure the old file stays as it was and the result
// is false. A successful save also removes what killed saves of this program
// left beside it, once they are too old to belong to a save under way.
bool ReplaceSettingsFile(const QByteArray& target, const QByteArray& bytes);

// Whether a name beside the file `settingsName` is a temporary file of a save
// (.<settingsName>.new-XXXXXX, six letters or digits).
bool IsLeftoverOfSave(const QByteArray& settingsName, const QByteArray& name);

// Makes the folder and its parents, as mkdir -p; true when it is there.
bool MakeFolders(const QByteArray& folder);
