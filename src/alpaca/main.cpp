// zelmarfocus-alpaca: the focuser position of indi_zelmarfocus as an ASCOM
// Alpaca focuser, for capture programs that speak ASCOM only.
#include "AlpacaHttpServer.h"
#include "BridgeOptions.h"
#include "DiscoveryResponder.h"
#include "IndiFocuserLink.h"
#include "UniqueId.h"
#include "core/SignalPipe.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <malloc.h>

int main(int argc, char* argv[])
{
    // One heap for all threads (the HTTP server's, libindi's, Qt's): what one
    // took is reused by the others instead of each keeping its own high-water mark.
    mallopt(M_ARENA_MAX, 1);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelmarfocus-alpaca"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELMAR_VERSION));
    const ParsedOptions parsed = ParseBridgeOptions(QCoreApplication::arguments());
    if (!parsed.options) return parsed.exitStatus;
    const BridgeOptions& options = *parsed.options;

    // SIGTERM (systemd) and SIGINT end the program through the event loop, so
    // the HTTP threads are stopped and joined before anything is torn down.
    SignalPipe stopSignals({SIGTERM, SIGINT});
    if (!stopSignals.isValid()) return 1;
    QObject::connect(&stopSignals, &SignalPipe::received, &application, &QCoreApplication::quit);
    // A client that hangs up mid-reply must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    const std::string indiAddress = options.indiHost + ":" + std::to_string(options.indiPort);
    BridgeIdentity identity{options.device, indiAddress, ZELMAR_VERSION,
                            FocuserUniqueId(indiAddress, options.device)};

    IndiFocuserLink link(options.indiHost, options.indiPort, options.device);
    AlpacaHttpServer http(link, identity);
    if (const std::string why = http.listen(options.listen, options.port); !why.empty()) {
        std::fprintf(stderr, "zelmarfocus-alpaca: cannot serve HTTP on TCP port %d: %s.\n", options.port,
                     why.c_str());
        return 1;
    }
    DiscoveryResponder discovery(options.port);
    if (!discovery.listen(options.discoveryPort)) {
        std::fprintf(stderr, "zelmarfocus-alpaca: cannot listen for Alpaca discovery on UDP port %d.\n",
                     options.discoveryPort);
        return 1;
    }
    std::fprintf(stderr,
                 "zelmarfocus-alpaca: serving %s of indiserver %s as Alpaca focuser 0 on port %d "
                 "(discovery on UDP %d, UniqueID %s).\n",
                 options.device.c_str(), indiAddress.c_str(), options.port, options.discoveryPort,
                 identity.uniqueId.c_str());
    link.start();
    const int status = QCoreApplication::exec();
    http.stop();
    return status;
}
