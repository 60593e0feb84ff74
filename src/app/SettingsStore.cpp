#include "SettingsStore.h"

#include "app/SettingsFile.h"
#include "app/SettingsFileLock.h"

#include <QFile>

#include <utility>

namespace {
// Another program that saves the file holds the lock meanwhile; waiting longer
// would freeze the closing window.
constexpr int kLockWaitMs = 3000;
} // namespace

UserSettingsStore::UserSettingsStore(const QString& configFolder, const QString& application)
    : UserSettingsStore(QFile::encodeName(configFolder), application)
{
}

UserSettingsStore::UserSettingsStore(QByteArray configFolder, const QString& application)
    : m_configFolder(std::move(configFolder))
{
    open(application);
}

void UserSettingsStore::open(const QString& application)
{
    m_application = application;
    const QByteArray name = QFile::encodeName(application);
    m_path = m_configFolder + '/' + name + '/' + name + ".conf";
    const SettingsFileContent content = ReadSettingsFile(m_path);
    m_readable = content.state != SettingsFileContent::State::Unreadable;
    m_problem = content.problem;
    m_text = content.bytes;
    m_values = ReadIniValues(m_text);
    m_changes.clear();
}

QString UserSettingsStore::read(const QString& application, const QString& section, const QString& key,
                                const QString& defaultText)
{
    if (application != m_application) open(application);
    const QMap<QString, QString> changed = m_changes.value(section);
    if (const auto it = changed.constFind(key); it != changed.cend()) return *it;
    const QMap<QString, QString> stored = m_values.value(section);
    const auto it = stored.constFind(key);
    return it != stored.cend() ? *it : defaultText;
}

void UserSettingsStore::write(const QString& application, const QString& section, const QString& key,
                              const QString& text)
{
    if (application != m_application) open(application);
    const QMap<QString, QString> stored = m_values.value(section);
    const auto it = stored.constFind(key);
    // Writing back what was read is no change: the file keeps its own bytes
    // for it, and whatever an editor put there meanwhile.
    if (it != stored.cend() && *it == text) {
        if (auto section_ = m_changes.find(section); section_ != m_changes.end()) {
            section_->remove(key);
            if (section_->isEmpty()) m_changes.erase(section_);
        }
        return;
    }
    m_changes[section].insert(key, text);
}

bool UserSettingsStore::flush()
{
    if (m_changes.isEmpty()) return true;
    if (!m_readable) return false;
    const qsizetype slash = m_path.lastIndexOf('/');
    if (!MakeFolders(m_path.left(slash))) return false;
    const SettingsFileLock lock(m_path + ".lock", kLockWaitMs);
    if (!lock.isHeld()) return false;

    const SettingsFileContent now = ReadSettingsFile(m_path);
    if (now.state == SettingsFileContent::State::Unreadable || now.target.isEmpty()) return false;
    // Removed since it was read: what was read is still the user's.
    QByteArray text = now.state == SettingsFileContent::State::Read ? now.bytes : m_text;
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it)
        text = IniWithValues(text, it.key(), it.value());
    const bool unchanged = now.state == SettingsFileContent::State::Read && text == now.bytes;
    if (!unchanged && !ReplaceSettingsFile(now.target, text)) return false;
    m_text = text;
    m_values = ReadIniValues(m_text);
    m_changes.clear();
    return true;
}

QString UserSettingsStore::location() const
{
    return QFile::decodeName(m_path);
}

QString UserSettingsStore::readProblem() const
{
    return m_problem;
}
