#include "app/ApplicationIdentity.h"
#include "app/CommandLine.h"
#include "app/PlatformStart.h"
#include "app/ShutdownSignals.h"
#include "app/ZelmarFocus.h"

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

    ZelmarFocus window;
    new ShutdownSignals(&window); // owned by the window
    window.Load();
    window.show();
    return QApplication::exec();
}
