/*
 * Sets up the complete window for a desktop test and drives it with simulated mouse clicks. The
 * constructor stores settings, links the port and hands the services to the window before loading
 * it; the clicks then go to that loaded window. Whatever opens a modal box goes through intoBox,
 * where timers act on the box while the triggering call is still running. Settings are written and
 * read back through one path and the "User/" prefix.
 */
#include "support/ComPortLink.h"

#include "WindowOnDesktop.h"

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

#include "widgets/TabControl.h"

WindowOnDesktop::WindowOnDesktop()
    : WindowOnDesktop(Options{})
{
}

WindowOnDesktop::WindowOnDesktop(Options options)
{
    if (!options.settings.isEmpty()) {
        // The inner block ends this QSettings, whose destructor writes the values to disk, before
        // the window's own store is created on the same folder.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        for (auto it = options.settings.cbegin(); it != options.settings.cend(); ++it)
            settings.setValue(QStringLiteral("User/") + it.key(), it.value());
    }
    LinkComPort(config.path(), 1, options.com1Target.isEmpty() ? unit.devicePath() : options.com1Target);
    auto serial = std::make_unique<SerialCommPort>(config.path());
    // Taken before ownership moves into the services; port is a plain observer and must not be
    // deleted.
    port = serial.get();
    if (!options.lockFolders.isEmpty()) serial->setLockFolders(options.lockFolders);
    ZelmarFocusServices services;
    services.commPort = std::move(serial);
    services.settings = std::make_unique<UserSettingsStore>(config.path(), QStringLiteral("ZelmarFocus"));
    services.configFolder = config.path();
    window = std::make_unique<ZelmarFocus>(std::move(services));
    window->Load();
}

// Members go in reverse order of declaration: the window first, then the config folder and the
// simulated unit it works with.
WindowOnDesktop::~WindowOnDesktop() = default;

bool WindowOnDesktop::showActive()
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get(), kDesktopTimeout);
}

void WindowOnDesktop::clickTab(int index)
{
    QTabBar* bar = window->tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    // Off the strip again: the style lights a tab under the pointer.
    QTest::mouseMove(window.get(), QPoint(1, window->height() - 2));
}

void WindowOnDesktop::click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

bool WindowOnDesktop::clickIntoBox(QAbstractButton* button,
                                   const std::function<void(QMessageBox&)>& whileOpen)
{
    return intoBox([this, button] { click(button); }, whileOpen);
}

bool WindowOnDesktop::closeIntoBox(const std::function<void(QMessageBox&)>& whileOpen)
{
    return intoBox([this] { window->close(); }, whileOpen);
}

// A modal box runs its own event loop inside action(), so both timers must be started before that
// call; started after it, they would find no box left. The watcher polls every 20 ms and handles
// one box.
bool WindowOnDesktop::intoBox(const std::function<void()>& action,
                              const std::function<void(QMessageBox&)>& whileOpen)
{
    bool met = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // QPointer turns null if whileOpen gets the box deleted, so the OK click below is skipped
        // then.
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
    // 4 * 20000 ms, so 80 s.
    guard.start(4 * kDesktopTimeout);
    action();
    return met;
}

QString WindowOnDesktop::settingsFile() const
{
    return config.path() + QStringLiteral("/ZelmarFocus/ZelmarFocus.conf");
}

QString WindowOnDesktop::storedSetting(const QString& key) const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("User/") + key).toString();
}
