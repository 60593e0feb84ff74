#pragma once

#include "app/IniText.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

// Per-user texts addressed by application, section and key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or defaultText when the key does not exist. A key that
    // exists with an empty text gives the empty text.
    virtual QString read(const QString& application, const QString& section, const QString& key,
                         const QString& defaultText) = 0;
    virtual void write(const QString& application, const QString& section, const QString& key,
                       const QString& text) = 0;
    // Puts what was written on disk; false when it could not be stored.
    virtual bool flush() = 0;
    // Where the texts live, to name in a message.
    virtual QString location() const = 0;
    // Why the stored texts could not be read, or nothing when they could; such
    // a store never writes over them.
    virtual QString readProblem() const { return {}; }
};

// The real store: an INI file <config>/<application>/<application>.conf in the
// user's config folder, one group per section, in QSettings' format.
//
// A file that was not read whole is never written over. The file is read once,
// whole, and kept in memory; a save reads it again under the lock and changes
// only the keys this run changed, so a hand edit of another key meanwhile
// stays, and every byte of a key this run left alone stays as it was.
class UserSettingsStore : public SettingsStore {
public:
    UserSettingsStore(const QString& configFolder, const QString& application);
    // A config folder whose name is not UTF-8 is still the user's folder.
    UserSettingsStore(QByteArray configFolder, const QString& application);

    QString read(const QString& application, const QString& section, const QString& key,
                 const QString& defaultText) override;
    void write(const QString& application, const QString& section, const QString& key,
               const QString& text) override;
    bool flush() override;
    QString location() const override;
    QString readProblem() const override;

private:
    void open(const QString& application);

    QByteArray m_configFolder;
    QString m_application;
    QByteArray m_path;
    bool m_readable = true;
    QString m_problem;
    QByteArray m_text;   // the file as last read or saved
    IniValues m_values;  // what m_text holds
    IniValues m_changes; // written since, and different from m_values
};
