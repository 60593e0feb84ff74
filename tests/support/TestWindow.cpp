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
    if (!options.commPort) {
        auto fake = std::make_unique<FakeCommPort>();
        port = fake.get();
        options.commPort = std::move(fake);
    }
    if (!options.serialDevices) {
        auto fake = std::make_unique<FakeSerialDevices>();
        devices = fake.get();
        options.serialDevices = std::move(fake);
    }
    auto recorder = std::make_unique<RecordingMessageBox>();
    messages = recorder.get();
    window = makeWindow(std::move(options.commPort), std::move(recorder), std::move(options.nightColors),
                        std::move(options.serialDevices));
    if (options.load) window->Load();
}

std::unique_ptr<ZelmarFocus> TestWindow::makeWindow(std::unique_ptr<CommPort> commPort,
                                                    std::unique_ptr<MessageBox> messageBox,
                                                    std::unique_ptr<NightColorLibrary> nightColors,
                                                    std::unique_ptr<SerialDeviceList> serialDevices) const
{
    ZelmarFocusServices services;
    services.commPort = std::move(commPort);
    services.messages = std::move(messageBox);
    services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
    services.nightColors = std::move(nightColors);
    services.serialDevices = std::move(serialDevices);
    services.configFolder = config.path();
    return std::make_unique<ZelmarFocus>(std::move(services));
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

std::unique_ptr<ZelmarFocus> TestWindow::restart()
{
    auto fake = std::make_unique<FakeCommPort>();
    nextPort = fake.get();
    auto next = makeWindow(std::move(fake), std::make_unique<RecordingMessageBox>(), {},
                           std::make_unique<FakeSerialDevices>());
    next->Load();
    return next;
}
