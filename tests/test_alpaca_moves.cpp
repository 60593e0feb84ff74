// Guided moves through the Alpaca bridge, by table: Move, Halt, IsMoving and
// the Position a client sees, from what the driver last said and what the
// bridge itself asked of it. No network, no INDI.
#include "AlpacaProtocol.h"
#include "FocuserMoves.h"
#include "MoveTracker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <vector>

Q_DECLARE_METATYPE(FocuserView)

namespace {

const BridgeIdentity kIdentity{"ZelmarFocus", "localhost:7624", "1.0",
                               "6f1c2a8e-0000-5000-8000-000000000001"};

FocuserView Guided(double steps)
{
    FocuserView view;
    view.serverLinked = true;
    view.driverConnected = true;
    view.attached = true;
    view.steps = steps;
    view.maxStep = 5000000;
    view.guidedMoves = true;
    return view;
}

template <typename Change> FocuserView With(FocuserView view, Change change)
{
    change(view);
    return view;
}

QJsonObject Json(const AlpacaReply& reply)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
}

// A step of the tracker's table: what happens, and IsMoving right after.
struct Event {
    enum Kind { Move, Halt, Steps, Target, Reset } kind;
    MoveTracker::State state = MoveTracker::State::Idle;
    double seconds = 0;
    bool moving = false;
};
using Events = std::vector<Event>;

} // namespace

Q_DECLARE_METATYPE(Events)

class TestAlpacaMoves : public QObject {
    Q_OBJECT
private slots:
    void puts_data();
    void puts();
    void gets_data();
    void gets();
    void tracker_data();
    void tracker();
};

void TestAlpacaMoves::puts_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("position"); // "-" for none
    QTest::addColumn<FocuserView>("view");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<int>("command");
    QTest::addColumn<qlonglong>("target");
    using K = FocuserCommand::Kind;
    const int none = int(K::None);
    const FocuserView live = Guided(1234500);
    const FocuserView readOnly = With(live, [](FocuserView& v) { v.guidedMoves = false; });

    QTest::newRow("move") << "move"
                          << "1239500" << live << 0 << int(K::MoveTo) << 1239500LL;
    QTest::newRow("move to 0") << "move"
                               << "0" << live << 0 << int(K::MoveTo) << 0LL;
    QTest::newRow("move to maxstep") << "move"
                                     << "5000000" << live << 0 << int(K::MoveTo) << 5000000LL;
    QTest::newRow("move during a move") << "move"
                                        << "1230000" << With(live, [](FocuserView& v) { v.moving = true; })
                                        << 0 << int(K::MoveTo) << 1230000LL;
    QTest::newRow("move beyond maxstep") << "move"
                                         << "5000001" << live << 0x401 << none << 0LL;
    QTest::newRow("move below 0") << "move"
                                  << "-1" << live << 0x401 << none << 0LL;
    QTest::newRow("move fraction") << "move"
                                   << "1239500.5" << live << 0x401 << none << 0LL;
    QTest::newRow("move decimal comma") << "move"
                                        << "1239500,0" << live << 0x401 << none << 0LL;
    QTest::newRow("move word") << "move"
                               << "asduio6fghZZ" << live << 0x401 << none << 0LL;
    QTest::newRow("move empty") << "move"
                                << "" << live << 0x401 << none << 0LL;
    QTest::newRow("move without Position") << "move"
                                           << "-" << live << 0x401 << none << 0LL;
    QTest::newRow("move beyond int64") << "move"
                                       << "99999999999999999999" << live << 0x401 << none << 0LL;
    QTest::newRow("move while not live")
        << "move"
        << "1239500" << With(live, [](FocuserView& v) { v.stepsAlert = true; }) << 0x500 << none << 0LL;
    QTest::newRow("move while stale")
        << "move"
        << "1239500" << With(live, [](FocuserView& v) { v.stepsStale = true; }) << 0x500 << none << 0LL;
    QTest::newRow("move before any reading")
        << "move"
        << "1239500" << With(live, [](FocuserView& v) { v.steps.reset(); }) << 0x500 << none << 0LL;
    QTest::newRow("move detached") << "move"
                                   << "1239500" << With(live, [](FocuserView& v) { v.attached = false; })
                                   << 0x407 << none << 0LL;
    QTest::newRow("halt") << "halt"
                          << "-" << live << 0 << int(K::Halt) << 0LL;
    QTest::newRow("halt while not live")
        << "halt"
        << "-" << With(live, [](FocuserView& v) { v.stepsAlert = true; }) << 0 << int(K::Halt) << 0LL;
    QTest::newRow("halt detached") << "halt"
                                   << "-" << With(live, [](FocuserView& v) { v.attached = false; }) << 0x407
                                   << none << 0LL;
    // A driver that only reads: the answer of a readout, connected or not.
    QTest::newRow("move read only") << "move"
                                    << "1239500" << readOnly << 0x400 << none << 0LL;
    QTest::newRow("halt read only") << "halt"
                                    << "-" << readOnly << 0x400 << none << 0LL;
    QTest::newRow("move read only detached")
        << "move"
        << "1239500" << With(readOnly, [](FocuserView& v) { v.attached = false; }) << 0x400 << none << 0LL;
}

void TestAlpacaMoves::puts()
{
    QFETCH(QString, member);
    QFETCH(QString, position);
    QFETCH(FocuserView, view);
    QFETCH(int, errorNumber);
    QFETCH(int, command);
    QFETCH(qlonglong, target);
    AlpacaRequest request{"PUT", "/api/v1/focuser/0/" + member.toStdString(), {{"ClientTransactionID", "4"}}};
    if (position != "-") request.params.emplace_back("Position", position.toStdString());
    const AlpacaReply reply = AnswerRequest(request, view, kIdentity, 9);
    QCOMPARE(reply.httpStatus, 200);
    const QJsonObject json = Json(reply);
    QCOMPARE(json.value("ErrorNumber").toInt(), errorNumber);
    QCOMPARE(json.value("ErrorMessage").toString().isEmpty(), errorNumber == 0);
    QCOMPARE(json.value("ClientTransactionID").toInt(), 4);
    QVERIFY(!json.contains("Value"));
    QCOMPARE(int(reply.command.kind), command);
    QCOMPARE(qlonglong(reply.command.target), target);
    if (errorNumber == 0x400) QCOMPARE(json.value("ErrorMessage").toString(), "turn the focuser by hand");
}

void TestAlpacaMoves::gets_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<FocuserView>("view");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("value"); // compact JSON of Value

    const FocuserView moving = With(Guided(1236000), [](FocuserView& v) { v.moving = true; });
    const auto done = [](double steps, double target) {
        return With(Guided(steps), [target](FocuserView& v) { v.doneTarget = target; });
    };
    QTest::newRow("ismoving during a move") << "ismoving" << moving << 0 << "true";
    QTest::newRow("ismoving after it") << "ismoving" << done(1239498, 1239500) << 0 << "false";
    QTest::newRow("ismoving detached")
        << "ismoving" << With(moving, [](FocuserView& v) { v.attached = false; }) << 0x407 << "";
    // The reading all the while: the person sees it follow the knob.
    QTest::newRow("position during a move") << "position" << moving << 0 << "1236000";
    QTest::newRow("position during a move, target done before")
        << "position" << With(done(1239400, 1239500), [](FocuserView& v) { v.moving = true; }) << 0
        << "1239400";
    QTest::newRow("position not live during a move")
        << "position" << With(moving, [](FocuserView& v) { v.stepsAlert = true; }) << 0x500 << "";
    QTest::newRow("position stale during a move")
        << "position" << With(moving, [](FocuserView& v) { v.stepsStale = true; }) << 0x500 << "";
    // Done: the target while the knob stays within the tolerance of it.
    QTest::newRow("position done") << "position" << done(1239498, 1239500) << 0 << "1239500";
    QTest::newRow("position done, at the tolerance")
        << "position" << done(1239750, 1239500) << 0 << "1239500";
    QTest::newRow("position done, knob turned on") << "position" << done(1239751, 1239500) << 0 << "1239751";
    QTest::newRow("position done, driver's tolerance")
        << "position" << With(done(1239400, 1239500), [](FocuserView& v) { v.guideTolerance = 50; }) << 0
        << "1239400";
    QTest::newRow("position done, not live")
        << "position" << With(done(1239498, 1239500), [](FocuserView& v) { v.stepsAlert = true; }) << 0x500
        << "";
    QTest::newRow("devicestate during a move")
        << "devicestate" << moving << 0
        << "[{\"Name\":\"IsMoving\",\"Value\":true},{\"Name\":\"Position\",\"Value\":1236000},"
           "{\"Name\":\"TimeStamp\",\"Value\":\"1970-01-01T00:00:00.000Z\"}]";
    QTest::newRow("devicestate done")
        << "devicestate" << done(1239498, 1239500) << 0
        << "[{\"Name\":\"IsMoving\",\"Value\":false},{\"Name\":\"Position\",\"Value\":1239500},"
           "{\"Name\":\"TimeStamp\",\"Value\":\"1970-01-01T00:00:00.000Z\"}]";
}

void TestAlpacaMoves::gets()
{
    QFETCH(QString, member);
    QFETCH(FocuserView, view);
    QFETCH(int, errorNumber);
    QFETCH(QString, value);
    const AlpacaRequest request{"GET", "/api/v1/focuser/0/" + member.toStdString(), {}};
    const QJsonObject json = Json(AnswerRequest(request, view, kIdentity, 1));
    QCOMPARE(json.value("ErrorNumber").toInt(), errorNumber);
    if (errorNumber != 0) {
        QVERIFY(!json.contains("Value"));
        return;
    }
    const QJsonValue got = json.value("Value");
    const QByteArray text = got.isArray() ? QJsonDocument(got.toArray()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(QJsonArray{got}).toJson(QJsonDocument::Compact);
    QCOMPARE(got.isArray() ? text : text.mid(1, text.size() - 2), value.toUtf8());
}

void TestAlpacaMoves::tracker_data()
{
    using S = MoveTracker::State;
    QTest::addColumn<Events>("events");
    const double patience = std::chrono::duration<double>(MoveTracker::kPatience).count();
    QTest::newRow("idle") << Events{{Event::Steps, S::Ok, 0, false}};
    QTest::newRow("moving from the Move on, before the driver's Busy")
        << Events{{Event::Steps, S::Ok, 0, false},    {Event::Move, S::Idle, 1, true},
                  {Event::Steps, S::Ok, 1.1, true}, // a poll sent before the driver took the target
                  {Event::Steps, S::Busy, 1.2, true}, {Event::Target, S::Busy, 1.2, true},
                  {Event::Steps, S::Busy, 2, true},   {Event::Steps, S::Ok, 9, true},
                  {Event::Target, S::Ok, 9, false}};
    QTest::newRow("either of the two still Busy")
        << Events{{Event::Move, S::Idle, 0, true},     {Event::Steps, S::Busy, 0.1, true},
                  {Event::Target, S::Busy, 0.1, true}, {Event::Steps, S::Ok, 5, true},
                  {Event::Target, S::Ok, 5, false},    {Event::Move, S::Idle, 6, true},
                  {Event::Target, S::Busy, 6.1, true}, {Event::Target, S::Ok, 8, true},
                  {Event::Steps, S::Busy, 8.1, true},  {Event::Steps, S::Ok, 9, false}};
    QTest::newRow("refused or not live: Alert ends the request")
        << Events{{Event::Move, S::Idle, 0, true}, {Event::Steps, S::Alert, 0.1, false}};
    QTest::newRow("timed out: Alert") << Events{{Event::Move, S::Idle, 0, true},
                                                {Event::Steps, S::Busy, 0.1, true},
                                                {Event::Target, S::Busy, 0.1, true},
                                                {Event::Steps, S::Alert, 120, true},
                                                {Event::Target, S::Alert, 120, false}};
    QTest::newRow("a request the driver never takes up")
        << Events{{Event::Move, S::Idle, 0, true},
                  {Event::Steps, S::Ok, patience - 0.1, true},
                  {Event::Steps, S::Ok, patience + 0.1, false}};
    QTest::newRow("halt: not moving at once, Busy polls before it ignored")
        << Events{{Event::Move, S::Idle, 0, true},     {Event::Steps, S::Busy, 0.1, true},
                  {Event::Target, S::Busy, 0.1, true}, {Event::Halt, S::Idle, 3, false},
                  {Event::Steps, S::Busy, 3.1, false}, {Event::Steps, S::Ok, 3.2, false},
                  {Event::Target, S::Ok, 3.2, false}};
    QTest::newRow("halt the driver never takes up")
        << Events{{Event::Steps, S::Busy, 0, true},
                  {Event::Halt, S::Idle, 1, false},
                  {Event::Steps, S::Busy, 1 + patience - 0.1, false},
                  {Event::Steps, S::Busy, 1 + patience + 0.1, true}};
    QTest::newRow("a move after a halt") << Events{{Event::Steps, S::Busy, 0, true},
                                                   {Event::Halt, S::Idle, 1, false},
                                                   {Event::Move, S::Idle, 1.1, true},
                                                   {Event::Steps, S::Busy, 1.2, true}};
    QTest::newRow("another client's move")
        << Events{{Event::Steps, S::Busy, 0, true}, {Event::Steps, S::Ok, 5, false}};
    QTest::newRow("the link lost") << Events{{Event::Move, S::Idle, 0, true},
                                             {Event::Steps, S::Busy, 0.1, true},
                                             {Event::Reset, S::Idle, 1, false}};
}

void TestAlpacaMoves::tracker()
{
    QFETCH(Events, events);
    const MoveTracker::Clock::time_point start{std::chrono::hours(1)};
    MoveTracker tracker;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        const auto now = start + std::chrono::duration_cast<MoveTracker::Clock::duration>(
                                     std::chrono::duration<double>(event.seconds));
        switch (event.kind) {
        case Event::Move: tracker.moveSent(now); break;
        case Event::Halt: tracker.haltSent(now); break;
        case Event::Steps: tracker.stepsState(event.state); break;
        case Event::Target: tracker.targetState(event.state); break;
        case Event::Reset: tracker.reset(); break;
        }
        if (tracker.moving(now) != event.moving)
            QFAIL(qPrintable(QStringLiteral("event %1: moving %2").arg(i).arg(tracker.moving(now))));
    }
}

QTEST_GUILESS_MAIN(TestAlpacaMoves)
#include "test_alpaca_moves.moc"
