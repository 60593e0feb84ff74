#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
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

// The value of "key=value" in the group as it stands in the file, when it is
// the same list of items that QSettings read from it: a hand-edited line with
// unquoted commas reads as a list with each item trimmed, and joining the items
// again would lose the blanks after the commas ("a, b" would become "a,b").
std::optional<QString> lineAsWritten(const QString& fileName, const QString& section, const QString& key,
                                     const QStringList& items)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray group = '[' + section.toUtf8() + ']';
    const QByteArray name = key.toUtf8();
    bool inGroup = false;
    std::optional<QString> found;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == group;
            continue;
        }
        const auto equals = line.indexOf('=');
        if (!inGroup || equals < 0 || line.left(equals).trimmed() != name) continue;
        found = QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    if (!found) return std::nullopt;
    QStringList again = found->split(QChar(','));
    for (QString& item : again)
        item = item.trimmed();
    if (again != items) return std::nullopt; // quotes, escapes or a comment: Qt's reading stands
    return found;
}

// A save killed between creating its lock file and writing its process id
// into it leaves an empty lock, which QSettings takes for held until it is
// 30 s old: the next save would hang that long, and an end of the session
// meanwhile would lose it. A live lock always holds its owner's id (it is
// written in the same step that fills the file), so an empty one has no owner.
void clearOwnerlessLock(const QString& settingsFile)
{
    const QString lock = settingsFile + QStringLiteral(".lock");
    const QFileInfo info(lock);
    if (info.isFile() && info.size() == 0) QFile::remove(lock);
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
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList items = value.toStringList();
        return lineAsWritten(settings.fileName(), section, key, items).value_or(items.join(QChar(',')));
    }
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
    clearOwnerlessLock(m_settings->fileName());
    m_settings->sync();
    const auto after = fileIdentity(m_settings->fileName());
    m_pending = !after || after == before;
    return !m_pending;
}

QString UserSettingsStore::location() const
{
    return m_settings->fileName();
}
