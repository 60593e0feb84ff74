// The Alpaca bridge's answers, by table: request and driver state in, HTTP
// status, Value and ASCOM error out. No network, no INDI.
#include "AlpacaProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Lets a FocuserView travel in a QVariant, which addColumn and QFETCH rely on. It stands at global
// scope because the macro specialises a Qt template.
Q_DECLARE_METATYPE(FocuserView)

namespace {

// Filled by position, so the order matters: the first string comes back as the device's name, the
// third as its version and the last as its UniqueID.
const BridgeIdentity kIdentity{"ZelmarFocus", "localhost:7624", "1.0",
                               "6f1c2a8e-0000-5000-8000-000000000001"};

// The healthy baseline: all three links up and a step count present. Rows derive their failures
// from it by changing a field or two, so a changed answer can be traced to that change. Fields not
// set here, such as stepsStale, stepsAlert and maxStep, keep the defaults of FocuserView.
FocuserView Live(double steps)
{
    FocuserView view;
    view.serverLinked = true;
    view.driverConnected = true;
    view.attached = true;
    view.steps = steps;
    return view;
}

AlpacaRequest Get(const std::string& path, std::vector<std::pair<std::string, std::string>> params = {})
{
    return {"GET", path, std::move(params)};
}

// A body that is not a JSON object gives an empty object here, so later lookups return their
// defaults instead of stopping the test.
QJsonObject Json(const AlpacaReply& reply)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
}

} // namespace

// Qt Test pairs each slot with the function of the same name plus "_data" and runs the slot once
// per row. AnswerRequest gets everything it needs as arguments (request, driver view, identity,
// transaction number), so the rows need no setup and do not depend on one another.
class TestAlpacaAnswers : public QObject {
    Q_OBJECT
private slots:
    void members_data();
    void members();
    void transactionIds_data();
    void transactionIds();
    void badRequests_data();
    void badRequests();
    void connectedPut_data();
    void connectedPut();
    void management();
    void connectionRefusedReply();
};

// Values are streamed in the order of the columns below and must match their types exactly. An
// error row leaves the value empty, which members() reads as "no Value key at all".
void TestAlpacaAnswers::members_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<FocuserView>("view");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("value"); // compact JSON of Value, empty when there is none

    // The steps are cleared as well, so this view has both no link and no reading. Its rows expect
    // 0x407, not 0x500, which fixes the order of the checks: connection first, reading second.
    FocuserView noServer = Live(1234500);
    noServer.serverLinked = false;
    noServer.steps.reset();
    FocuserView driverOff = Live(1234500);
    driverOff.driverConnected = false;
    FocuserView detached = Live(1234500);
    detached.attached = false;
    // The number is still there and in range; only the Alert flag makes it unusable.
    FocuserView silent = Live(1234500);
    silent.stepsAlert = true;
    FocuserView withMax = Live(1234500);
    withMax.maxStep = 5000000;
    // Live(0) followed by reset() means no reading at all, which has to stay distinct from a true
    // reading of 0.
    FocuserView noReading = Live(0);
    noReading.steps.reset();

    QTest::newRow("position") << "position" << Live(1234500) << 0 << "1234500";
    QTest::newRow("position 0") << "position" << Live(0) << 0 << "0";
    // 2147483647 is 2^31 - 1, the largest value a signed 32-bit Position can hold, and is still
    // accepted.
    QTest::newRow("position largest") << "position" << Live(2147483647) << 0 << "2147483647";
    QTest::newRow("position not live") << "position" << silent << 0x500 << "";
    // The lower limit: 0 above is a valid answer, while -1 is already an error rather than a
    // negative Position or one clamped to 0.
    QTest::newRow("position -1") << "position" << Live(-1) << 0x500 << "";
    QTest::newRow("position below origin") << "position" << Live(-250) << 0x500 << "";
    // 3000000000 is above 2147483647, so a conversion to int32 would not hold it; an error is
    // expected instead of a wrapped number.
    QTest::newRow("position beyond int32") << "position" << Live(3e9) << 0x500 << "";
    // 6000000 fits an int32 easily but exceeds this view's maxStep of 5000000, so the driver's own
    // limit is what refuses it.
    QTest::newRow("position beyond FOCUS_MAX") << "position" << [] {
        FocuserView v = Live(6000000);
        v.maxStep = 5000000;
        return v;
    }() << 0x500 << "";
    QTest::newRow("position before any reading") << "position" << noReading << 0x500 << "";
    QTest::newRow("position server gone") << "position" << noServer << 0x407 << "";
    QTest::newRow("position driver off") << "position" << driverOff << 0x407 << "";
    QTest::newRow("position detached") << "position" << detached << 0x407 << "";
    // Connected is true only when server, driver and attachment are all up. The three rows after
    // it take away one link each and expect a plain false with error 0, because asking whether
    // there is a connection must work without one.
    QTest::newRow("connected") << "connected" << Live(1) << 0 << "true";
    QTest::newRow("connected server gone") << "connected" << noServer << 0 << "false";
    QTest::newRow("connected driver off") << "connected" << driverOff << 0 << "false";
    QTest::newRow("connected detached") << "connected" << detached << 0 << "false";
    QTest::newRow("absolute") << "absolute" << Live(1) << 0 << "true";
    QTest::newRow("ismoving") << "ismoving" << Live(1) << 0 << "false";
    QTest::newRow("ismoving not connected") << "ismoving" << detached << 0x407 << "";
    // With no maxStep in the view the answer falls back to the int32 limit; with one, that number
    // is reported, and maxincrement follows it.
    QTest::newRow("maxstep without FOCUS_MAX") << "maxstep" << Live(1) << 0 << "2147483647";
    QTest::newRow("maxstep from FOCUS_MAX") << "maxstep" << withMax << 0 << "5000000";
    QTest::newRow("maxincrement") << "maxincrement" << withMax << 0 << "5000000";
    QTest::newRow("maxstep not connected") << "maxstep" << noServer << 0x407 << "";
    // 0x400 is ASCOM's "not implemented", expected here even though the view is fully connected.
    // The temperature row below works the same way.
    QTest::newRow("stepsize") << "stepsize" << Live(1) << 0x400 << "";
    QTest::newRow("tempcompavailable") << "tempcompavailable" << Live(1) << 0 << "false";
    QTest::newRow("tempcomp") << "tempcomp" << Live(1) << 0 << "false";
    QTest::newRow("temperature") << "temperature" << Live(1) << 0x400 << "";
    // Asked on a detached view on purpose: facts about the driver itself need no connection. The
    // supportedactions, name and driverversion rows at the end rest on the same rule.
    QTest::newRow("interfaceversion") << "interfaceversion" << detached << 0 << "4";
    // The reading's age: steps that stopped coming are no number, whatever their state says.
    FocuserView stale = Live(1234500);
    stale.stepsStale = true;
    // An attempt under way: the client is attached and the server linked, but the driver is not
    // connected yet.
    FocuserView connecting = detached;
    connecting.attached = true;
    connecting.driverConnected = false;
    connecting.connecting = true;
    FocuserView connectingDone = Live(1);
    connectingDone.connecting = true;
    // The fraction checks that Position comes out as the whole number 1234500. The time,
    // 1700000000123 ms after the epoch, is 2023-11-14T22:13:20.123Z, so the milliseconds must
    // survive too.
    FocuserView stamped = Live(1234500.4);
    stamped.stepsTime = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
    QTest::newRow("position stale") << "position" << stale << 0x500 << "";
    // Both reasons at once still give the one error, so neither flag cancels the other.
    QTest::newRow("position stale and Alert") << "position" << [&] {
        FocuserView v = stale;
        v.stepsAlert = true;
        return v;
    }() << 0x500 << "";
    // An old reading spoils the position but not the connection: the links are up, so Connected
    // stays true.
    QTest::newRow("connected while stale") << "connected" << stale << 0 << "true";
    // Compared as text, so the order of the array entries counts. Within each entry QJsonObject
    // sorts the keys, which puts Name before Value whatever order the body used.
    QTest::newRow("devicestate")
        << "devicestate" << stamped << 0
        << "[{\"Name\":\"IsMoving\",\"Value\":false},{\"Name\":\"Position\",\"Value\":"
           "1234500},{\"Name\":\"TimeStamp\",\"Value\":\"2023-11-14T22:13:20.123Z\"}]";
    // Without a usable position the whole call fails with the error that position itself gives; no
    // shortened list with only IsMoving is returned.
    QTest::newRow("devicestate stale") << "devicestate" << stale << 0x500 << "";
    QTest::newRow("devicestate not live") << "devicestate" << silent << 0x500 << "";
    QTest::newRow("devicestate before any reading") << "devicestate" << noReading << 0x500 << "";
    QTest::newRow("devicestate detached") << "devicestate" << detached << 0x407 << "";
    QTest::newRow("devicestate server gone") << "devicestate" << noServer << 0x407 << "";
    QTest::newRow("connecting idle") << "connecting" << detached << 0 << "false";
    QTest::newRow("connecting under way") << "connecting" << connecting << 0 << "true";
    // False once the link is up, though the client's Connect has time left.
    QTest::newRow("connecting done") << "connecting" << connectingDone << 0 << "false";
    QTest::newRow("supportedactions") << "supportedactions" << detached << 0 << "[]";
    QTest::newRow("name") << "name" << noServer << 0 << "\"ZelmarFocus\"";
    QTest::newRow("driverversion") << "driverversion" << noServer << 0 << "\"1.0\"";
}

void TestAlpacaAnswers::members()
{
    QFETCH(QString, member);
    QFETCH(FocuserView, view);
    QFETCH(int, errorNumber);
    QFETCH(QString, value);
    // The last argument, 7, is the server's transaction number and must come back unchanged in the
    // reply.
    const AlpacaReply reply =
        AnswerRequest(Get("/api/v1/focuser/0/" + member.toStdString()), view, kIdentity, 7);
    // ASCOM errors travel inside the JSON body under HTTP 200, so this holds for the error rows
    // too. Status 400 is kept for requests that are malformed, as badRequests() checks.
    QCOMPARE(reply.httpStatus, 200);
    QCOMPARE(QString::fromStdString(reply.contentType), QStringLiteral("application/json"));
    const QJsonObject json = Json(reply);
    QCOMPARE(json.value("ErrorNumber").toInt(), errorNumber);
    // The message must be empty exactly when the number is 0; an error without a text fails here,
    // and so does a text without an error.
    QCOMPARE(json.value("ErrorMessage").toString().isEmpty(), errorNumber == 0);
    QCOMPARE(json.value("ServerTransactionID").toInteger(), 7);
    // The key must be absent on an error, not merely null or empty.
    if (value.isEmpty()) {
        QVERIFY2(!json.contains("Value"), reply.body.c_str());
    } else {
        // QJsonDocument writes only an object or an array at the top level, so a bare value is
        // wrapped first: 1234500 becomes {"v":1234500}. Comparing the text also tells the number 0
        // from the string "0" and from false.
        QJsonObject wrapped{{"v", json.value("Value")}};
        const QString shown = QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
        QCOMPARE(shown, QStringLiteral("{\"v\":%1}").arg(value));
    }
}

// Each case runs as GET and as PUT, since the id has to be found for both methods. An empty name
// means that no id is sent.
void TestAlpacaAnswers::transactionIds_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("echoed");

    for (const QString method : {"GET", "PUT"}) {
        const QString member = method == "GET" ? "position" : "halt";
        (void)member;
        QTest::addRow("%s exact casing", qPrintable(method)) << method << "ClientTransactionID"
                                                             << "42" << qint64(42);
        // Parameter names are matched without regard to case, unlike the path, where
        // badRequests_data() expects an upper-case letter to be refused.
        QTest::addRow("%s lower casing", qPrintable(method)) << method << "clienttransactionid"
                                                             << "43" << qint64(43);
        QTest::addRow("%s upper casing", qPrintable(method)) << method << "CLIENTTRANSACTIONID"
                                                             << "44" << qint64(44);
        // 4294967295 is 2^32 - 1, the top of the unsigned 32-bit range. It does not fit an int,
        // hence the qint64 column and toInteger() in the check.
        QTest::addRow("%s largest", qPrintable(method)) << method << "ClientTransactionID"
                                                        << "4294967295" << qint64(4294967295);
        // No id is not an error; the reply then carries 0. An unrelated parameter, in the next
        // row, must not be taken for the id either.
        QTest::addRow("%s none sent", qPrintable(method)) << method << ""
                                                          << "" << qint64(0);
        QTest::addRow("%s other parameter", qPrintable(method)) << method << "ExtraParameter"
                                                                << "9" << qint64(0);
    }
}

void TestAlpacaAnswers::transactionIds()
{
    QFETCH(QString, method);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(qint64, echoed);
    // ClientID is sent in each row with a value that no row expects as its echo, so mixing up the
    // two ids would show. The PUT goes to halt, which answers with an error, so the echo is
    // checked on an error reply as well.
    AlpacaRequest request{method.toStdString(),
                          method == "GET" ? "/api/v1/focuser/0/position" : "/api/v1/focuser/0/halt",
                          {{"ClientID", "5"}}};
    if (!name.isEmpty()) request.params.emplace_back(name.toStdString(), text.toStdString());
    // The same request is answered twice with different server numbers: the server's id must
    // follow the argument, not the request.
    const QJsonObject first = Json(AnswerRequest(request, Live(1), kIdentity, 1));
    const QJsonObject second = Json(AnswerRequest(request, Live(1), kIdentity, 2));
    QCOMPARE(first.value("ClientTransactionID").toInteger(), echoed);
    QCOMPARE(first.value("ServerTransactionID").toInteger(), 1);
    QCOMPARE(second.value("ServerTransactionID").toInteger(), 2);
}

// Each row must end in HTTP 400. The first part varies method and path with no id; the rows named
// after ClientID or the transaction id use a good path and spoil the id alone.
void TestAlpacaAnswers::badRequests_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("idName");
    QTest::addColumn<QString>("idText");

    QTest::newRow("unknown member") << "GET"
                                    << "/api/v1/focuser/0/descrip"
                                    << ""
                                    << "";
    // Path segments are case-sensitive: "FOCUSER" and, in the next row, "Position" are unknown
    // names, not other spellings.
    QTest::newRow("upper-case device type") << "GET"
                                            << "/api/v1/FOCUSER/0/position"
                                            << ""
                                            << "";
    QTest::newRow("upper-case member") << "GET"
                                       << "/api/v1/focuser/0/Position"
                                       << ""
                                       << "";
    QTest::newRow("other device type") << "GET"
                                       << "/api/v1/telescope/0/description"
                                       << ""
                                       << "";
    // Only device 0 exists. Another number, a negative one and a letter are all refused at this
    // level rather than answered with an ASCOM error.
    QTest::newRow("device 1") << "GET"
                              << "/api/v1/focuser/1/position"
                              << ""
                              << "";
    QTest::newRow("device -1") << "GET"
                               << "/api/v1/focuser/-1/position"
                               << ""
                               << "";
    QTest::newRow("device A") << "GET"
                              << "/api/v1/focuser/A/position"
                              << ""
                              << "";
    QTest::newRow("api v2") << "GET"
                            << "/api/v2/focuser/0/position"
                            << ""
                            << "";
    QTest::newRow("root") << "GET"
                          << "/"
                          << ""
                          << "";
    // A known member with the wrong method is refused just like an unknown one. The next row is
    // the mirror case, a GET of something that only PUT may call.
    QTest::newRow("PUT to a property") << "PUT"
                                       << "/api/v1/focuser/0/position"
                                       << ""
                                       << "";
    QTest::newRow("GET of a method") << "GET"
                                     << "/api/v1/focuser/0/move"
                                     << ""
                                     << "";
    // The connected member takes both GET and PUT, so here the refusal comes from the method
    // alone.
    QTest::newRow("POST") << "POST"
                          << "/api/v1/focuser/0/connected"
                          << ""
                          << "";
    QTest::newRow("DELETE") << "DELETE"
                            << "/api/v1/focuser/0/connected"
                            << ""
                            << "";
    QTest::newRow("GET connect") << "GET"
                                 << "/api/v1/focuser/0/connect"
                                 << ""
                                 << "";
    QTest::newRow("PUT devicestate") << "PUT"
                                     << "/api/v1/focuser/0/devicestate"
                                     << ""
                                     << "";
    QTest::newRow("PUT connecting") << "PUT"
                                    << "/api/v1/focuser/0/connecting"
                                    << ""
                                    << "";
    QTest::newRow("PUT to management") << "PUT"
                                       << "/management/apiversions"
                                       << ""
                                       << "";
    // A parameter that is present but empty is bad, while one left out altogether is fine, as the
    // rows without an id in transactionIds_data() show.
    QTest::newRow("ClientID empty") << "GET"
                                    << "/api/v1/focuser/0/position"
                                    << "ClientID"
                                    << "";
    QTest::newRow("ClientID blank") << "GET"
                                    << "/api/v1/focuser/0/position"
                                    << "ClientID"
                                    << "     ";
    QTest::newRow("ClientID negative") << "GET"
                                       << "/api/v1/focuser/0/position"
                                       << "ClientID"
                                       << "-12345";
    QTest::newRow("ClientID text") << "GET"
                                   << "/api/v1/focuser/0/position"
                                   << "ClientID"
                                   << "NASDAQ";
    QTest::newRow("transaction id text") << "GET"
                                         << "/api/v1/focuser/0/position"
                                         << "ClientTransactionID"
                                         << "abc";
    // A leading plus is refused although many number parsers accept it; only plain digits pass.
    // The lower-case name makes sure that such a spelling is validated too and not skipped as
    // unknown.
    QTest::newRow("transaction id plus") << "GET"
                                         << "/api/v1/focuser/0/position"
                                         << "clienttransactionid"
                                         << "+5";
    // 4294967296 is 2^32, one more than the largest id that transactionIds_data() expects to be
    // echoed.
    QTest::newRow("transaction id too big") << "PUT"
                                            << "/api/v1/focuser/0/halt"
                                            << "ClientTransactionID"
                                            << "4294967296";
    // Management paths check the ids as well, and a decimal number is not cut down to 1.
    QTest::newRow("transaction id decimal") << "GET"
                                            << "/management/apiversions"
                                            << "ClientTransactionID"
                                            << "1.5";
}

void TestAlpacaAnswers::badRequests()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, idName);
    QFETCH(QString, idText);
    AlpacaRequest request{method.toStdString(), path.toStdString(), {}};
    if (!idName.isEmpty()) request.params.emplace_back(idName.toStdString(), idText.toStdString());
    const AlpacaReply reply = AnswerRequest(request, Live(1), kIdentity, 1);
    QCOMPARE(reply.httpStatus, 400);
    // A refusal is plain text, not the JSON envelope, so a client cannot read an ErrorNumber from
    // it.
    QCOMPARE(QString::fromStdString(reply.contentType), QStringLiteral("text/plain"));
    QVERIFY(!reply.body.empty());
    QVERIFY(!reply.problem.empty());
    // A refused request must leave the link alone, which matters for the POST and DELETE rows
    // aimed at connected.
    QCOMPARE(reply.action, LinkAction::None);
}

// PUT requests that are well formed, with the ASCOM error and the link action each must produce.
// The action travels as an int to match its column, and an empty message means that the text is
// not compared.
void TestAlpacaAnswers::connectedPut_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("message");

    const int none = int(LinkAction::None);
    QTest::newRow("true") << "connected"
                          << "Connected"
                          << "true" << 0 << int(LinkAction::Attach) << "";
    // Neither the parameter's name nor the word true or false depends on case; the next row mixes
    // both.
    QTest::newRow("True, lower-case name") << "connected"
                                           << "connected"
                                           << "True" << 0 << int(LinkAction::Attach) << "";
    QTest::newRow("FALSE, odd casing") << "connected"
                                       << "cONNECTED"
                                       << "FALSE" << 0 << int(LinkAction::Detach) << "";
    // connect asks for StartAttach, while Connected=true asks for Attach, so the caller can tell
    // the two ways of connecting apart. For disconnecting there is no such difference: both forms
    // give Detach.
    QTest::newRow("connect") << "connect"
                             << ""
                             << "" << 0 << int(LinkAction::StartAttach) << "";
    QTest::newRow("disconnect") << "disconnect"
                                << ""
                                << "" << 0 << int(LinkAction::Detach) << "";
    // A missing or unreadable Connected value is an ASCOM "invalid value" (0x401) under HTTP 200,
    // unlike a bad id, which gives HTTP 400. The link must not change.
    QTest::newRow("missing") << "connected"
                             << ""
                             << "" << 0x401 << none << "";
    QTest::newRow("empty") << "connected"
                           << "Connected"
                           << "" << 0x401 << none << "";
    // A number is not taken as true, even though it is not zero.
    QTest::newRow("number") << "connected"
                            << "Connected"
                            << "123456" << 0x401 << none << "";
    QTest::newRow("word") << "connected"
                          << "Connected"
                          << "asdqwe" << 0x401 << none << "";
    QTest::newRow("move") << "move"
                          << "Position"
                          << "1000" << 0x400 << none << "turn the focuser by hand";
    // The value is never judged: the member is not implemented, so a bad Position gets the same
    // 0x400 and the same advice as a good one.
    QTest::newRow("move bad value") << "move"
                                    << "Position"
                                    << "asduio6fghZZ" << 0x400 << none << "turn the focuser by hand";
    QTest::newRow("halt") << "halt"
                          << ""
                          << "" << 0x400 << none << "turn the focuser by hand";
    // Even switching compensation off is refused, although reading tempcomp returns false; the
    // member can be read but not written.
    QTest::newRow("tempcomp false") << "tempcomp"
                                    << "TempComp"
                                    << "false" << 0x400 << none << "";
    QTest::newRow("tempcomp true") << "tempcomp"
                                   << "TempComp"
                                   << "true" << 0x400 << none << "";
    QTest::newRow("action") << "action"
                            << "Action"
                            << "x" << 0x400 << none << "";
    QTest::newRow("commandblind") << "commandblind"
                                  << "Command"
                                  << "x" << 0x400 << none << "";
}

void TestAlpacaAnswers::connectedPut()
{
    QFETCH(QString, member);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, errorNumber);
    QFETCH(int, action);
    QFETCH(QString, message);
    AlpacaRequest request{"PUT", "/api/v1/focuser/0/" + member.toStdString(), {{"ClientTransactionID", "3"}}};
    if (!name.isEmpty()) request.params.emplace_back(name.toStdString(), text.toStdString());
    const AlpacaReply reply = AnswerRequest(request, Live(1), kIdentity, 9);
    QCOMPARE(reply.httpStatus, 200);
    const QJsonObject json = Json(reply);
    QCOMPARE(json.value("ErrorNumber").toInt(), errorNumber);
    QCOMPARE(json.value("ClientTransactionID").toInt(), 3);
    QCOMPARE(int(reply.action), action);
    // A PUT here returns no Value, whether it succeeds or fails.
    QVERIFY(!json.contains("Value"));
    if (!message.isEmpty()) QCOMPARE(json.value("ErrorMessage").toString(), message);
}

void TestAlpacaAnswers::management()
{
    FocuserView gone; // nothing known of the driver: management answers all the same
    // The lower-case parameter name shows that management replies use the same id matching as the
    // device calls.
    const QJsonObject versions = Json(
        AnswerRequest(Get("/management/apiversions", {{"clienttransactionid", "8"}}), gone, kIdentity, 1));
    QCOMPARE(QJsonDocument(versions.value("Value").toArray()).toJson(QJsonDocument::Compact),
             QByteArray("[1]"));
    QCOMPARE(versions.value("ClientTransactionID").toInt(), 8);

    const QJsonObject description =
        Json(AnswerRequest(Get("/management/v1/description"), gone, kIdentity, 2));
    const QJsonObject server = description.value("Value").toObject();
    // Only the presence and type of these four are checked, since their wording may change;
    // passing the key as the message names the one that failed.
    for (const char* key : {"ServerName", "Manufacturer", "ManufacturerVersion", "Location"})
        QVERIFY2(server.value(key).isString(), key);
    QCOMPARE(server.value("ManufacturerVersion").toString(), QStringLiteral("1.0"));

    const QJsonObject devices =
        Json(AnswerRequest(Get("/management/v1/configureddevices"), gone, kIdentity, 3));
    const QJsonArray list = devices.value("Value").toArray();
    // Must come before first(), which may not be called on an empty array; a failed QCOMPARE
    // leaves the function.
    QCOMPARE(list.size(), 1);
    const QJsonObject device = list.first().toObject();
    QCOMPARE(device.value("DeviceName").toString(), QStringLiteral("ZelmarFocus"));
    QCOMPARE(device.value("DeviceType").toString(), QStringLiteral("Focuser"));
    // The default of -1 matters: a missing DeviceNumber would otherwise read as 0 and pass.
    QCOMPARE(device.value("DeviceNumber").toInt(-1), 0);
    QCOMPARE(device.value("UniqueID").toString(), QString::fromStdString(kIdentity.uniqueId));

    for (const char* page : {"/setup", "/setup/v1/focuser/0/setup"}) {
        const AlpacaReply reply = AnswerRequest(Get(page), gone, kIdentity, 4);
        QCOMPARE(reply.httpStatus, 200);
        // rfind with position 0 tests for a prefix, so a charset after "text/html" is allowed.
        QVERIFY(reply.contentType.rfind("text/html", 0) == 0);
    }
}

// Covers the reply for a connect request whose link could not be made: it is built from the
// request and a reason, carries 0x407 and still echoes the client's id next to the server's.
void TestAlpacaAnswers::connectionRefusedReply()
{
    const AlpacaRequest request{
        "PUT", "/api/v1/focuser/0/connected", {{"Connected", "true"}, {"ClientTransactionID", "12"}}};
    const QJsonObject json = Json(NotConnectedReply(request, "indiserver does not answer", 5));
    QCOMPARE(json.value("ErrorNumber").toInt(), 0x407);
    QCOMPARE(json.value("ClientTransactionID").toInt(), 12);
    QCOMPARE(json.value("ServerTransactionID").toInt(), 5);
}

// The APPLESS variant creates no application object, so these tests run without a display or an
// event loop; a test that needs either would need another main macro.
QTEST_APPLESS_MAIN(TestAlpacaAnswers)
#include "test_alpaca_answers.moc"
