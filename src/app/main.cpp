/*
 * Runs the start in steps that can each end the program: a command line that is answered on its
 * own, a missing display, or another instance already holding the settings folder. Only a first
 * instance goes on to build, load and show the window and enter the event loop.
 */
#include "app/ApplicationIdentity.h"
#include "app/CommandLine.h"
#include "app/PlatformStart.h"
#include "app/ShutdownSignals.h"
#include "app/SingleInstance.h"
#include "app/ZelmarFocus.h"
#include "core/PortMap.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = AnswerCommandLine(argc, argv)) return *status;
    if (!ChooseDisplayPlatform()) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage());
        return 1;
    }
    std::unique_ptr<QApplication> app;
    {
        const PlatformStartGuard guard;
        app = std::make_unique<QApplication>(argc, argv);
    }
    SetApplicationIdentity();

    // Before the window reads a setting: a second start leaves them to the first.
    const QByteArray settingsFolder = UserConfigFolderBytes() + "/ZelmarFocus";
    // Declared after the application and before the window, so at exit the window goes first and
    // the application last.
    SingleInstance instance(settingsFolder);
    if (!instance.isFirst()) {
        if (instance.bringRunningToFront(5000)) return 0;
        std::fprintf(stderr,
                     "zelmarfocus: ZelmarFocus already runs with the settings in %s; not started again.\n",
                     settingsFolder.constData());
        return 1;
    }

    ZelmarFocus window;
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        // Clears only the minimized bit, so a maximized window comes back maximized.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    new ShutdownSignals(&window); // owned by the window
    window.Load();
    window.show();
    return QApplication::exec();
}
