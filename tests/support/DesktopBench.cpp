#include "support/ComPortLink.h"

#include "DesktopBench.h"

#include "core/PortMap.h"
#include "link/SerialCommPort.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "platform/TabControl.h"

DesktopBench::DesktopBench()
    : DesktopBench(Options{})
{
}

DesktopBench::DesktopBench(Options options)
{
    if (!options.settings.isEmpty()) {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        for (auto it = options.settings.cbegin(); it != options.settings.cend(); ++it)
            settings.setValue(QStringLiteral("User/") + it.key(), it.value());
    }
    LinkComPort(config.path(), 1, options.com1Target.isEmpty() ? unit.devicePath() : options.com1Target);
    auto serial = std::make_unique<SerialCommPort>(config.path());
    port = serial.get();
    if (!options.lockFolders.isEmpty()) serial->setLockFolders(options.lockFolders);
    ZelmarFocusServices services;
    services.commPort = std::move(serial);
    services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
    services.configFolder = config.path();
    window = std::make_unique<ZelmarFocus>(std::move(services));
    window->Load();
}

DesktopBench::~DesktopBench() = default;

bool DesktopBench::showActive()
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get(), kDesktopTimeout);
}

void DesktopBench::clickTab(int index)
{
    QTabBar* bar = window->tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    // Off the strip again: the style lights a tab under the pointer.
    QTest::mouseMove(window.get(), QPoint(1, window->height() - 2));
}

void DesktopBench::click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

bool DesktopBench::clickIntoBox(QAbstractButton* button, const std::function<void(QMessageBox&)>& whileOpen)
{
    return intoBox([this, button] { click(button); }, whileOpen);
}

bool DesktopBench::closeIntoBox(const std::function<void(QMessageBox&)>& whileOpen)
{
    return intoBox([this] { window->close(); }, whileOpen);
}

bool DesktopBench::intoBox(const std::function<void()>& action,
                           const std::function<void(QMessageBox&)>& whileOpen)
{
    bool met = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || met || !box->isVisible()) return;
        met = true;
        watcher.stop();
        if (!QTest::qWaitForWindowExposed(box.data(), kDesktopTimeout)) qWarning("the box was never exposed");
        whileOpen(*box);
        if (box) box->button(QMessageBox::Ok)->click();
    });
    watcher.start(20);
    // A box that never closes would hold the test up: it fails instead.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    guard.start(4 * kDesktopTimeout);
    action();
    return met;
}

QString DesktopBench::settingsFile() const
{
    return config.path() + QStringLiteral("/ZelmarFocus/ZelmarFocus.conf");
}

QString DesktopBench::storedSetting(const QString& key) const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("User/") + key).toString();
}
