#include "AlpacaProtocol.h"

#include <QJsonArray>
#include <QJsonObject>

std::optional<AlpacaReply> AnswerManagement(const AlpacaRequest& request, const BridgeIdentity& identity,
                                            const ClientIds& ids, std::uint32_t serverTransactionId)
{
    const auto& path = request.path;
    const bool known = path == "/management/apiversions" || path == "/management/v1/description" ||
                       path == "/management/v1/configureddevices" || path == "/setup" ||
                       path == "/setup/v1/focuser/0/setup";
    if (!known) return std::nullopt;
    if (request.method != "GET")
        return BadRequest(request.method + " is not a method of " + path + ".", "wrong HTTP method");

    const QString name = QString::fromStdString(identity.deviceName);
    if (path.rfind("/setup", 0) == 0) {
        // Everything is set on the command line; the page says so.
        AlpacaReply page;
        page.contentType = "text/html; charset=utf-8";
        page.body =
            QStringLiteral("<!DOCTYPE html><html><head><title>%1 Alpaca bridge</title></head><body>"
                           "<h1>%1</h1><p>A read-only focuser: the position of the INDI device %1 "
                           "at %2, served by zelmarfocus-alpaca %3.</p><p>It is set up on its command "
                           "line (see zelmarfocus-alpaca(1)); there is nothing to set here.</p>"
                           "</body></html>\n")
                .arg(name.toHtmlEscaped(), QString::fromStdString(identity.indiAddress).toHtmlEscaped(),
                     QString::fromStdString(identity.version))
                .toStdString();
        return page;
    }
    QJsonValue value;
    if (path == "/management/apiversions") {
        value = QJsonArray{1};
    } else if (path == "/management/v1/description") {
        value = QJsonObject{{QStringLiteral("ServerName"), QStringLiteral("ZelmarFocus Alpaca bridge")},
                            {QStringLiteral("Manufacturer"), QStringLiteral("ZelmarFocus")},
                            {QStringLiteral("ManufacturerVersion"), QString::fromStdString(identity.version)},
                            {QStringLiteral("Location"), QString::fromStdString(identity.indiAddress)}};
    } else {
        value =
            QJsonArray{QJsonObject{{QStringLiteral("DeviceName"), name},
                                   {QStringLiteral("DeviceType"), QStringLiteral("Focuser")},
                                   {QStringLiteral("DeviceNumber"), 0},
                                   {QStringLiteral("UniqueID"), QString::fromStdString(identity.uniqueId)}}};
    }
    return JsonReply(value, ids.clientTransactionId, serverTransactionId);
}
