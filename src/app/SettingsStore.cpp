#include "SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {
std::unique_ptr<QSettings> openSettings(const QString& configFolder, const QString& application)
{
    auto settings = std::make_unique<QSettings>(configFolder + QChar('/') + application + QChar('/') +
                                                    application + QStringLiteral(".conf"),
                                                QSettings::IniFormat);
    // A half-written file must never replace a good one; flush() also counts on
    // the file being replaced whole.
    settings->setAtomicSyncRequired(true);
    return settings;
}

// The regular file at the path, told apart from any file that was there before it.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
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
        m_pending = false;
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
    m_pending = true;
}

// status() cannot judge the write: it keeps the first error the object ever
// met, and reading a hand-edited line it cannot parse is one. The atomic write
// puts a new file in place of the old one, so a new regular file at the path is
// what shows that this write reached the disk; on any failure the old one stays.
bool UserSettingsStore::flush()
{
    if (!m_pending) return true;
    const auto before = fileIdentity(m_settings->fileName());
    m_settings->sync();
    const auto after = fileIdentity(m_settings->fileName());
    m_pending = !after || after == before;
    return !m_pending;
}

QString UserSettingsStore::location() const
{
    return m_settings->fileName();
}
