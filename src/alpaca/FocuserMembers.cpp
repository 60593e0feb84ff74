#include "AlpacaProtocol.h"
#include "FocuserMoves.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <set>
#include <variant>

namespace {

// IFocuserV4: Connect, Disconnect, Connecting and DeviceState; older clients
// keep to Connected, which answers as before.
constexpr int kInterfaceVersion = 4;
constexpr double kLargestStep = std::numeric_limits<std::int32_t>::max();
// What a readout that cannot drive the focuser says to a move.
constexpr const char* kTurnByHand = "turn the focuser by hand";

bool IsConnected(const FocuserView& view)
{
    return view.attached && view.serverLinked && view.driverConnected;
}

std::string WhyNotConnected(const FocuserView& view, const BridgeIdentity& identity)
{
    if (!view.attached) return "Not connected: set Connected to true first.";
    if (!view.serverLinked)
        return "Not connected: indiserver at " + identity.indiAddress +
               " does not answer; the bridge connects again by itself.";
    return "Not connected: the INDI driver " + identity.deviceName + " is not connected to the readout unit.";
}

// FOCUS_MAX where the driver has one. Drivers without it have no upper end
// but the one a step count holds, which is what Alpaca's int32 holds too.
double MaxStep(const FocuserView& view)
{
    if (!view.maxStep || !std::isfinite(*view.maxStep)) return kLargestStep;
    return std::clamp(std::round(*view.maxStep), 1.0, kLargestStep);
}

// ASCOM's TimeStamp: ISO 8601 in UTC, to the millisecond.
QString TimeStamp(std::chrono::system_clock::time_point time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

std::optional<AlpacaReply> AnswerFocuser(const AlpacaRequest& request, const std::string& member,
                                         const FocuserView& view, const BridgeIdentity& identity,
                                         const ClientIds& ids, std::uint32_t serverTransactionId)
{
    const auto value = [&](const QJsonValue& v) {
        return JsonReply(v, ids.clientTransactionId, serverTransactionId);
    };
    const auto error = [&](int number, const std::string& message) {
        return JsonReply(QJsonValue::Undefined, ids.clientTransactionId, serverTransactionId, number,
                         message);
    };
    const auto notImplemented = [&](const std::string& what) {
        return error(AscomError::NotImplemented, what);
    };

    // The driver's steps for position, devicestate and a move: never a number that is no longer true.
    const auto readingNotLive = [&]() -> std::optional<AlpacaReply> {
        const auto reply = [&](int number, const std::string& message) {
            return std::optional<AlpacaReply>(error(number, message));
        };
        if (!view.steps)
            return reply(AscomError::ReadingNotLive,
                         "The reading is not live: no reading from the driver yet.");
        const double steps = *view.steps;
        if (view.stepsStale)
            return reply(
                AscomError::ReadingNotLive,
                "The reading is not live: the INDI driver or indiserver has sent no reading for three of "
                "its poll periods.");
        if (view.stepsAlert || !std::isfinite(steps) || steps < 0 || steps > MaxStep(view))
            return reply(
                AscomError::ReadingNotLive,
                "The reading is not live: the readout unit does not answer, its port is lost, or it reads "
                "below the steps' origin.");
        return std::nullopt;
    };

    static const std::set<std::string> getMembers = {"connected",        "name",          "description",
                                                     "driverinfo",       "driverversion", "interfaceversion",
                                                     "supportedactions", "absolute",      "ismoving",
                                                     "maxstep",          "maxincrement",  "position",
                                                     "stepsize",         "tempcomp",      "tempcompavailable",
                                                     "temperature",      "connecting",    "devicestate"};
    static const std::set<std::string> putMembers = {
        "connected",    "tempcomp",    "move",          "halt",    "action",
        "commandblind", "commandbool", "commandstring", "connect", "disconnect"};
    const bool isGet = request.method == "GET";
    const bool isPut = request.method == "PUT";
    if (!getMembers.count(member) && !putMembers.count(member)) return std::nullopt;
    if ((isGet && !getMembers.count(member)) || (isPut && !putMembers.count(member)) || (!isGet && !isPut))
        return BadRequest(request.method + " is not a method of " + member + ".", "wrong HTTP method");

    if (isPut) {
        if (member == "connected") {
            const auto text = FindParameter(request, "Connected");
            if (!text)
                return error(AscomError::InvalidValue, "Connected is missing: send Connected=true or false.");
            const auto connect = ParseAlpacaBool(*text);
            if (!connect)
                return error(AscomError::InvalidValue,
                             "Connected must be true or false, not \"" + *text + "\".");
            AlpacaReply reply = value(QJsonValue::Undefined);
            reply.action = *connect ? LinkAction::Attach : LinkAction::Detach;
            return reply;
        }
        if (member == "connect" || member == "disconnect") {
            AlpacaReply reply = value(QJsonValue::Undefined);
            reply.action = member == "connect" ? LinkAction::StartAttach : LinkAction::Detach;
            return reply;
        }
        if (member == "move" || member == "halt") {
            if (!view.guidedMoves) return notImplemented(kTurnByHand);
            if (!IsConnected(view)) return error(AscomError::NotConnected, WhyNotConnected(view, identity));
            AlpacaReply reply = value(QJsonValue::Undefined);
            if (member == "halt") {
                reply.command.kind = FocuserCommand::Kind::Halt;
                return reply;
            }
            const auto target = ParseMoveTarget(FindParameter(request, "Position"), MaxStep(view));
            if (const auto* why = std::get_if<std::string>(&target))
                return error(AscomError::InvalidValue, *why);
            // Without a live reading nobody can be guided to the target.
            if (const auto notLive = readingNotLive()) return *notLive;
            reply.command = {FocuserCommand::Kind::MoveTo, std::get<std::int64_t>(target)};
            return reply;
        }
        if (member == "tempcomp") return notImplemented("The readout has no temperature compensation.");
        return notImplemented(member + " is not implemented: the readout takes no commands.");
    }

    if (member == "connected") return value(IsConnected(view));
    if (member == "connecting") return value(view.connecting && !IsConnected(view));
    if (member == "name") return value(QString::fromStdString(identity.deviceName));
    if (member == "description")
        return value(QStringLiteral("Focuser position readout (read only) of the INDI device %1")
                         .arg(QString::fromStdString(identity.deviceName)));
    if (member == "driverinfo")
        return value(
            QStringLiteral("zelmarfocus-alpaca %1: ASCOM Alpaca bridge to the INDI driver at %2")
                .arg(QString::fromStdString(identity.version), QString::fromStdString(identity.indiAddress)));
    if (member == "driverversion") return value(QString::fromStdString(identity.version));
    if (member == "interfaceversion") return value(kInterfaceVersion);
    if (member == "supportedactions") return value(QJsonArray());
    if (member == "stepsize") return notImplemented("The step size in microns is not known to the readout.");
    if (member == "temperature") return notImplemented("The readout has no temperature sensor.");

    if (!IsConnected(view)) return error(AscomError::NotConnected, WhyNotConnected(view, identity));
    if (member == "absolute") return value(true);
    if (member == "ismoving") return value(view.moving);
    if (member == "tempcomp" || member == "tempcompavailable") return value(false);
    if (member == "maxstep" || member == "maxincrement") return value(MaxStep(view));
    if (const auto notLive = readingNotLive()) return *notLive;
    const double steps = ReportedSteps(view);
    if (member == "position") return value(steps);
    const auto state = [](const char* name, const QJsonValue& v) {
        return QJsonObject{{QStringLiteral("Name"), QString::fromLatin1(name)}, {QStringLiteral("Value"), v}};
    };
    return value(QJsonArray{state("IsMoving", view.moving), state("Position", steps),
                            state("TimeStamp", TimeStamp(view.stepsTime))});
}
