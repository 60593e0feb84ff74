// Start-up as the user sees it: from creating the window to its first show,
// and the memory it takes. Prints figures; asserts nothing.
#include "app/ZelmarFocus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const qint64 appReady = clock.elapsed();

    ZelmarFocus window;
    window.Load();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    const qint64 shown = clock.elapsed();
    window.close();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("application object ready: %lld ms\n", static_cast<long long>(appReady));
    std::printf("window created, settings loaded and shown: %lld ms\n", static_cast<long long>(shown));
    std::printf("peak resident memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
