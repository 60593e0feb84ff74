#pragma once

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

struct BridgeOptions {
    std::string indiHost = "localhost";
    int indiPort = 7624;
    std::string device = "ZelmarFocus";
    int port = 32323;
    // ASCOM's discovery port; users may need another one on their network.
    int discoveryPort = 32227;
    // Numeric IPv4 or IPv6 addresses to serve HTTP on; none: every address of both.
    std::vector<std::string> listen;
};

// The options, or the exit status when the program ends here (after --help,
// --version, or one line on standard error about a bad option).
struct ParsedOptions {
    std::optional<BridgeOptions> options;
    int exitStatus = 0;
};
ParsedOptions ParseBridgeOptions(const QStringList& arguments);
