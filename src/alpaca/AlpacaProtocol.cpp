#include "AlpacaProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Digits only, as the API's uint32: no sign, no blanks, nothing after.
std::optional<std::uint32_t> ParseUnsigned32(const std::string& text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end ||
        value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::string> FindParameter(const AlpacaRequest& request, const std::string& name)
{
    for (const auto& [key, value] : request.params)
        if (SameIgnoringCase(key, name)) return value;
    return std::nullopt;
}

ClientIds ReadClientIds(const AlpacaRequest& request)
{
    ClientIds ids;
    for (const auto& [name, target] :
         {std::pair{"ClientID", &ids.clientId}, std::pair{"ClientTransactionID", &ids.clientTransactionId}}) {
        const auto text = FindParameter(request, name);
        if (!text) continue;
        if (const auto value = ParseUnsigned32(*text)) {
            *target = *value;
        } else if (ids.error.empty()) {
            ids.error = std::string(name) + " must be a whole number from 0 to 4294967295.";
        }
    }
    return ids;
}

std::optional<bool> ParseAlpacaBool(const std::string& text)
{
    if (SameIgnoringCase(text, "true")) return true;
    if (SameIgnoringCase(text, "false")) return false;
    return std::nullopt;
}

AlpacaReply JsonReply(const QJsonValue& value, std::uint32_t clientTransactionId,
                      std::uint32_t serverTransactionId, int errorNumber, const std::string& errorMessage)
{
    QJsonObject reply;
    if (!value.isUndefined()) reply.insert(QStringLiteral("Value"), value);
    reply.insert(QStringLiteral("ClientTransactionID"), static_cast<double>(clientTransactionId));
    reply.insert(QStringLiteral("ServerTransactionID"), static_cast<double>(serverTransactionId));
    reply.insert(QStringLiteral("ErrorNumber"), errorNumber);
    reply.insert(QStringLiteral("ErrorMessage"), QString::fromStdString(errorMessage));
    AlpacaReply answer;
    answer.contentType = "application/json";
    answer.body = QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
    return answer;
}

AlpacaReply BadRequest(const std::string& text, const std::string& problem)
{
    AlpacaReply reply;
    reply.httpStatus = 400;
    reply.contentType = "text/plain";
    reply.body = text + "\n";
    reply.problem = problem;
    return reply;
}

AlpacaReply AnswerRequest(const AlpacaRequest& request, const FocuserView& view,
                          const BridgeIdentity& identity, std::uint32_t serverTransactionId)
{
    const ClientIds ids = ReadClientIds(request);
    if (!ids.error.empty()) return BadRequest(ids.error, "bad ClientID or ClientTransactionID");

    static const std::string devicePrefix = "/api/v1/focuser/0/";
    if (request.path.rfind(devicePrefix, 0) == 0) {
        const std::string member = request.path.substr(devicePrefix.size());
        if (auto reply = AnswerFocuser(request, member, view, identity, ids, serverTransactionId))
            return *reply;
    } else if (auto reply = AnswerManagement(request, identity, ids, serverTransactionId)) {
        return *reply;
    }
    if (request.path.rfind("/api/", 0) == 0)
        return BadRequest("No such device or member: " + request.method + " " + request.path +
                              " (this server has the focuser /api/v1/focuser/0/ only)",
                          "unknown device or member");
    return BadRequest("Not an Alpaca path: " + request.method + " " + request.path, "unknown path");
}

AlpacaReply NotConnectedReply(const AlpacaRequest& request, const std::string& why,
                              std::uint32_t serverTransactionId)
{
    return JsonReply(QJsonValue::Undefined, ReadClientIds(request).clientTransactionId, serverTransactionId,
                     AscomError::NotConnected, why);
}
