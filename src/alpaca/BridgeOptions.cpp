#include "BridgeOptions.h"

#include "core/ProgramCommandLine.h"

#include <QCommandLineParser>
#include <QHostAddress>

namespace {

std::optional<int> PortNumber(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return port;
}

} // namespace

ParsedOptions ParseBridgeOptions(const QStringList& arguments)
{
    // -v stays free for an option of the bridge's own.
    ProgramCommandLine commandLine(
        QStringLiteral("zelmarfocus-alpaca"),
        QStringLiteral("Serves the focuser position of the INDI driver indi_zelmarfocus as an ASCOM Alpaca "
                       "focuser (device 0), with Alpaca discovery. See zelmarfocus-alpaca(1)."),
        ProgramCommandLine::VersionNames::LongOnly);
    const QCommandLineOption indi(QStringLiteral("indi"),
                                  QStringLiteral("indiserver to read from (default localhost:7624)."),
                                  QStringLiteral("HOST:PORT"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("INDI device to serve (default ZelmarFocus)."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port of the Alpaca HTTP API (default 32323)."),
                                  QStringLiteral("N"));
    const QCommandLineOption discovery(QStringLiteral("discovery-port"),
                                       QStringLiteral("UDP port of Alpaca discovery (default 32227)."),
                                       QStringLiteral("N"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral(
            "Serve HTTP on this IPv4 or IPv6 address only; may be given more than once (default: every "
            "address of both)."),
        QStringLiteral("ADDR"));
    QCommandLineParser& parser = commandLine.parser();
    parser.addOptions({indi, device, port, discovery, listen});

    if (const auto status = commandLine.answer(arguments)) return {std::nullopt, *status};
    const auto refuse = [&commandLine](const QString& why) {
        return ParsedOptions{std::nullopt, commandLine.refuse(why)};
    };

    BridgeOptions options;
    if (parser.isSet(indi)) {
        const QString value = parser.value(indi);
        const qsizetype colon = value.lastIndexOf(u':');
        const auto indiPort = colon > 0 ? PortNumber(value.mid(colon + 1)) : std::nullopt;
        if (!indiPort) return refuse(QStringLiteral("--indi takes HOST:PORT, not '%1'.").arg(value));
        options.indiHost = value.left(colon).toStdString();
        options.indiPort = *indiPort;
    }
    if (parser.isSet(device)) {
        if (parser.value(device).isEmpty()) return refuse(QStringLiteral("--device takes a device name."));
        options.device = parser.value(device).toStdString();
    }
    for (const auto& [option, target] :
         {std::pair{&port, &options.port}, std::pair{&discovery, &options.discoveryPort}}) {
        if (!parser.isSet(*option)) continue;
        const auto number = PortNumber(parser.value(*option));
        if (!number)
            return refuse(QStringLiteral("--%1 takes a port from 1 to 65535, not '%2'.")
                              .arg(option->names().constFirst(), parser.value(*option)));
        *target = *number;
    }
    for (const QString& address : parser.values(listen)) {
        // Numbers only: a name could stand for several addresses, or for none yet.
        QHostAddress parsed;
        if (!parsed.setAddress(address) || !parsed.scopeId().isEmpty())
            return refuse(QStringLiteral("--listen takes an IPv4 or IPv6 address, not '%1'.").arg(address));
        options.listen.push_back(address.toStdString());
    }
    return {options, 0};
}
