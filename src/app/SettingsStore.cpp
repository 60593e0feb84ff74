#include "SettingsStore.h"

#include <QSettings>
#include <QStringList>

namespace {
std::unique_ptr<QSettings> openSettings(const QString& configFolder, const QString& application)
{
    return std::make_unique<QSettings>(configFolder + QChar('/') + application + QChar('/') + application +
                                           QStringLiteral(".conf"),
                                       QSettings::IniFormat);
}
} // namespace

UserSettingsStore::UserSettingsStore(QString configFolder, const QString& application)
    : m_configFolder(std::move(configFolder))
    , m_settings(openSettings(m_configFolder, application))
    , m_application(application)
{
}

UserSettingsStore::~UserSettingsStore() = default;

QSettings& UserSettingsStore::settingsFor(const QString& application)
{
    if (application != m_application) {
        m_settings = openSettings(m_configFolder, application);
        m_application = application;
    }
    return *m_settings;
}

QString UserSettingsStore::read(const QString& application, const QString& section, const QString& key,
                                const QString& defaultText)
{
    QSettings& settings = settingsFor(application);
    const QString path = section + QChar('/') + key;
    if (!settings.contains(path)) return defaultText;
    const QVariant value = settings.value(path);
    // A hand-edited line with unquoted commas reads as a list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QChar(','));
    return value.toString();
}

void UserSettingsStore::write(const QString& application, const QString& section, const QString& key,
                              const QString& text)
{
    settingsFor(application).setValue(section + QChar('/') + key, text);
}

bool UserSettingsStore::flush()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString UserSettingsStore::location() const
{
    return m_settings->fileName();
}
