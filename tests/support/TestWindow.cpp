#include "TestWindow.h"

#include "night/NightColorLibrary.h"

#include <QSettings>

TestWindow::TestWindow()
    : TestWindow(Options{})
{
}

TestWindow::TestWindow(Options options)
{
    if (!options.settings.isEmpty()) {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        for (auto it = options.settings.cbegin(); it != options.settings.cend(); ++it)
            settings.setValue(QStringLiteral("User/") + it.key(), it.value());
    }
    ZelmarFocusServices services;
    if (options.commPort) {
        services.commPort = std::move(options.commPort);
    } else {
        auto fake = std::make_unique<FakeCommPort>();
        port = fake.get();
        services.commPort = std::move(fake);
    }
    auto recorder = std::make_unique<RecordingMessageBox>();
    messages = recorder.get();
    services.messages = std::move(recorder);
    services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
    services.nightColors = std::move(options.nightColors);
    window = std::make_unique<ZelmarFocus>(std::move(services));
    if (options.load) window->Load();
}

TestWindow::~TestWindow() = default;

QString TestWindow::settingsFile() const
{
    return config.path() + QStringLiteral("/ZelmarFocus/ZelmarFocus.conf");
}

QString TestWindow::storedSetting(const QString& key) const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("User/") + key).toString();
}

bool TestWindow::hasStoredSetting(const QString& key) const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    return settings.contains(QStringLiteral("User/") + key);
}

std::unique_ptr<ZelmarFocus> TestWindow::restart(std::unique_ptr<NightColorLibrary> nightColors)
{
    ZelmarFocusServices services;
    services.commPort = std::make_unique<FakeCommPort>();
    services.messages = std::make_unique<RecordingMessageBox>();
    services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
    services.nightColors = std::move(nightColors);
    auto next = std::make_unique<ZelmarFocus>(std::move(services));
    next->Load();
    return next;
}
