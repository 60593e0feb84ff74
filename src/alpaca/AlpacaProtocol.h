#pragma once

#include <QJsonValue>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The bridge's HTTP faces as pure functions: a request and what is known of the
// driver in, the reply out. No socket, no INDI, no clock: tested by table.

struct AlpacaRequest {
    std::string method; // "GET", "PUT", ...
    std::string path;   // without the query
    // Query parameters and, for PUT, the form body's, in the order sent.
    std::vector<std::pair<std::string, std::string>> params;
};

// The driver as the INDI side last saw it.
struct FocuserView {
    bool serverLinked = false;    // the link to indiserver is up
    bool driverConnected = false; // the device's CONNECTION is on
    bool attached = false;        // this client asked to be connected, and not since to be disconnected
    bool connecting = false;      // this client's Connect is under way
    std::optional<double> steps;  // READOUT_STEPS.STEPS (ABS_FOCUS_POSITION for a driver without it)
    bool stepsAlert = false;      // its state is Alert: the reading is not live
    bool stepsStale = false;      // not updated for three of the driver's poll periods: not live either
    std::chrono::system_clock::time_point stepsTime; // when the steps last came
    std::optional<double> maxStep;                   // FOCUS_MAX.FOCUS_MAX_VALUE, where the driver has it
    // Guided moves: the driver takes a target and the person at the knob turns to it.
    bool guidedMoves = false; // FOCUS_ABORT_MOTION defined and GUIDED_MOVES not Off
    bool moving = false;      // a move runs, or one the bridge asked for is not yet taken up
    // FOCUS_TARGET.TARGET_STEPS while its stage is "done", and GUIDE_TOLERANCE.TOLERANCE.
    std::optional<double> doneTarget;
    std::optional<double> guideTolerance;
};

struct BridgeIdentity {
    std::string deviceName;  // the INDI device, also the Alpaca device's name
    std::string indiAddress; // host:port of indiserver
    std::string version;
    std::string uniqueId;
};

// What the server must do for a request's client before the reply holds:
// attach it and wait for the driver (Connected=true), attach it and let it
// ask Connecting (Connect), or detach it (Connected=false, Disconnect).
enum class LinkAction { None, Attach, StartAttach, Detach };

// What a Move or Halt asks of the driver once its reply holds.
struct FocuserCommand {
    enum class Kind { None, MoveTo, Halt };
    Kind kind = Kind::None;
    std::int64_t target = 0; // steps, for MoveTo
};

struct AlpacaReply {
    int httpStatus = 200;
    std::string contentType;
    std::string body;
    LinkAction action = LinkAction::None;
    FocuserCommand command;
    // A short name of what was wrong with the request, for the log; empty when
    // the request was well formed (ASCOM errors of the device are no fault of it).
    std::string problem;
};

// ASCOM's reserved error numbers.
namespace AscomError {
constexpr int NotImplemented = 0x400;
constexpr int InvalidValue = 0x401;
constexpr int NotConnected = 0x407;
// 0x500 and up are the driver's own: this one says the reading is not live.
constexpr int ReadingNotLive = 0x500;
} // namespace AscomError

// The first parameter of that name in any casing.
std::optional<std::string> FindParameter(const AlpacaRequest& request, const std::string& name);

// ClientID and ClientTransactionID: unsigned 32-bit decimal numbers; nothing
// when absent, an error text when present but not such a number.
struct ClientIds {
    std::uint32_t clientId = 0;
    std::uint32_t clientTransactionId = 0;
    std::string error;
};
ClientIds ReadClientIds(const AlpacaRequest& request);

// An Alpaca boolean: "true" or "false" in any casing.
std::optional<bool> ParseAlpacaBool(const std::string& text);

// A JSON reply: Value unless it is undefined, the transaction ids and the error fields.
AlpacaReply JsonReply(const QJsonValue& value, std::uint32_t clientTransactionId,
                      std::uint32_t serverTransactionId, int errorNumber = 0,
                      const std::string& errorMessage = {});

// The whole answer to one request. serverTransactionId is the number this
// reply carries if it is a JSON one.
AlpacaReply AnswerRequest(const AlpacaRequest& request, const FocuserView& view,
                          const BridgeIdentity& identity, std::uint32_t serverTransactionId);

// The error reply a PUT Connected=true gets when the driver did not connect.
AlpacaReply NotConnectedReply(const AlpacaRequest& request, const std::string& why,
                              std::uint32_t serverTransactionId);

// The parts: the focuser's members and the management API.
std::optional<AlpacaReply> AnswerFocuser(const AlpacaRequest& request, const std::string& member,
                                         const FocuserView& view, const BridgeIdentity& identity,
                                         const ClientIds& ids, std::uint32_t serverTransactionId);
std::optional<AlpacaReply> AnswerManagement(const AlpacaRequest& request, const BridgeIdentity& identity,
                                            const ClientIds& ids, std::uint32_t serverTransactionId);

// HTTP 400 with a plain text, as the API asks for a request it cannot interpret.
AlpacaReply BadRequest(const std::string& text, const std::string& problem);
