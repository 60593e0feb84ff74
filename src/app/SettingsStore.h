#pragma once

#include <QString>

#include <memory>

class QSettings;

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
};

// The real store: an INI file <config>/<application>/<application>.conf in the
// user's config folder, one group per section, replaced atomically on write.
class UserSettingsStore : public SettingsStore {
public:
    UserSettingsStore(QString configFolder, const QString& application);
    ~UserSettingsStore() override;

    QString read(const QString& application, const QString& section, const QString& key,
                 const QString& defaultText) override;
    void write(const QString& application, const QString& section, const QString& key,
               const QString& text) override;
    bool flush() override;
    QString location() const override;

private:
    QSettings& settingsFor(const QString& application);

    QString m_configFolder;
    std::unique_ptr<QSettings> m_settings;
    QString m_application;
    bool m_pending = false; // written since the last successful flush
};
