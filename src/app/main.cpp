#include "app/ShutdownSignals.h"
#include "app/ZelmarFocus.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Without a display Qt would abort with a long message; say it in one line.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "zelmarfocus: no display found (DISPLAY is not set); start it on a desktop.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmarFocus"));

    ZelmarFocus window;
    new ShutdownSignals(&window); // owned by the window
    window.Load();
    window.show();
    return QApplication::exec();
}
