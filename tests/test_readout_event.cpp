// The readout page's updates, by table: what the bridge knows of the driver
// in, the JSON the page gets out. No network, no INDI.
#include "ReadoutEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Lets a ReadoutView travel as a QVariant, which is how QTest stores a column of the events()
// table.
Q_DECLARE_METATYPE(ReadoutView)

namespace {

// A view with everything in order, as the base the other cases change. With 12.345 its setpoints
// cover four nearness words: 12.345 is "on", 12.346 (0.001 off) "near", 12.5 (0.155 off) "away",
// and the one without a value "unknown". The steps are fixed and do not follow the argument.
ReadoutView Live(double reading)
{
    ReadoutView view;
    view.serverLinked = true;
    view.driverConnected = true;
    view.reading = reading;
    view.readingState = ReadoutView::State::Ok;
    view.relative = reading;
    view.relativeState = ReadoutView::State::Ok;
    view.steps = 1234500;
    view.stepsState = ReadoutView::State::Ok;
    view.setpoints[0] = {12.345, "Camera", ReadoutView::State::Ok};
    view.setpoints[1] = {12.346, "Filter \"B\" <1>", ReadoutView::State::Busy};
    view.setpoints[2] = {12.5, "", ReadoutView::State::Idle};
    view.setpoints[3] = {std::nullopt, "", ReadoutView::State::Unknown};
    return view;
}

// Changes a fresh copy of the live view, so a table row names just the one field in which it
// differs.
template <typename Change> ReadoutView LiveWith(Change change)
{
    ReadoutView view = Live(12.345);
    change(view);
    return view;
}

QJsonObject Json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The row order is kept, so one text such as "on near away unknown" checks the four setpoints at
// once.
QString Nearness(const QJsonObject& event)
{
    QStringList names;
    for (const auto& row : event[QStringLiteral("setpoints")].toArray())
        names << row.toObject()[QStringLiteral("nearness")].toString();
    return names.join(QLatin1Char(' '));
}

} // namespace

// The tables feed a number to DecimalText or a whole view to ReadoutEventJson. The event text is
// parsed again and checked field by field, so these checks do not depend on the order of keys or
// on spacing.
class TestReadoutEvent : public QObject {
    Q_OBJECT
private slots:
    void decimalTexts_data();
    void decimalTexts();
    void events_data();
    void events();
    void notesAndTarget();
    void readingAge();
};

void TestReadoutEvent::decimalTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("five places") << 12.345 << "12.34500";
    QTest::newRow("the driver's own places") << 12.34567 << "12.34567";
    QTest::newRow("negative") << -0.5 << "-0.50000";
    // At five places this rounds to zero, and the minus sign has to go with the digits that were
    // rounded away.
    QTest::newRow("no negative zero") << -0.000001 << "0.00000";
    QTest::newRow("large") << 99999.99999 << "99999.99999";
    QTest::newRow("not finite") << std::nan("") << "";
}

void TestReadoutEvent::decimalTexts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(DecimalText(value, 5).value_or("")), text);
}

void TestReadoutEvent::events_data()
{
    QTest::addColumn<ReadoutView>("view");
    QTest::addColumn<bool>("live");
    // An empty text in the reading or steps column stands for a JSON null.
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("nearness");

    QTest::newRow("live") << Live(12.345) << true << "12.34500"
                          << "1234500"
                          << "on near away unknown";
    // A view that is not live keeps its last reading on the page but withdraws what is derived for
    // the current position: the steps become null and each nearness "unknown".
    QTest::newRow("not live: Alert") << LiveWith([](ReadoutView& v) {
        v.readingState = ReadoutView::State::Alert;
    }) << false << "12.34500"
                                     << ""
                                     << "unknown unknown unknown unknown";
    QTest::newRow("not live: stale") << LiveWith([](ReadoutView& v) { v.readingStale = true; }) << false
                                     << "12.34500"
                                     << ""
                                     << "unknown unknown unknown unknown";
    QTest::newRow("driver lost") << LiveWith([](ReadoutView& v) { v.driverConnected = false; }) << false
                                 << "12.34500"
                                 << ""
                                 << "unknown unknown unknown unknown";
    QTest::newRow("indiserver lost") << LiveWith([](ReadoutView& v) { v.serverLinked = false; }) << false
                                     << "12.34500"
                                     << ""
                                     << "unknown unknown unknown unknown";
    QTest::newRow("no reading yet") << LiveWith([](ReadoutView& v) { v.reading.reset(); }) << false << ""
                                    << ""
                                    << "unknown unknown unknown unknown";
    // A count of -1 means no steps to show; the reading itself is live, so the nearness words
    // stay.
    QTest::newRow("no steps: -1") << LiveWith([](ReadoutView& v) { v.steps = -1; }) << true << "12.34500"
                                  << ""
                                  << "on near away unknown";
}

void TestReadoutEvent::events()
{
    QFETCH(ReadoutView, view);
    QFETCH(bool, live);
    QFETCH(QString, reading);
    QFETCH(QString, steps);
    QFETCH(QString, nearness);
    const QJsonObject event = Json(ReadoutEventJson(view));
    QCOMPARE(ReadingIsLive(view), live);
    QCOMPARE(event[QStringLiteral("live")].toBool(), live);
    QCOMPARE(event[QStringLiteral("reading")].toString(), reading);
    // In this const object a missing key would give undefined, not null, so an empty reading
    // demands an explicit null in the JSON.
    QCOMPARE(event[QStringLiteral("reading")].isNull(), reading.isEmpty());
    QCOMPARE(event[QStringLiteral("steps")].isNull(), steps.isEmpty());
    // A null would convert to 0, so the number is compared just where one is expected.
    if (!steps.isEmpty()) QCOMPARE(QString::number(event[QStringLiteral("steps")].toInteger()), steps);
    QCOMPARE(Nearness(event), nearness);
}

void TestReadoutEvent::notesAndTarget()
{
    ReadoutView view = Live(12.345);
    QJsonObject event = Json(ReadoutEventJson(view));
    const QJsonArray rows = event[QStringLiteral("setpoints")].toArray();
    QCOMPARE(rows.size(), 4);
    // Quotes and angle brackets must come back unchanged after parsing; unescaped quotes would
    // break the JSON.
    QCOMPARE(rows[1].toObject()[QStringLiteral("note")].toString(), QStringLiteral("Filter \"B\" <1>"));
    QCOMPARE(rows[1].toObject()[QStringLiteral("value")].toString(), QStringLiteral("12.34600"));
    QVERIFY(rows[3].toObject()[QStringLiteral("value")].isNull());
    QVERIFY(event[QStringLiteral("target")].isNull());

    // The page gets the second text, 12.39500, as its target, not the 1239500 before it; the
    // distance fits 12.395 - 12.345 = 0.05.
    view.target =
        ReadoutView::Target{"1239500", "12.39500", "0.05000", "out", "turn", ReadoutView::State::Busy};
    event = Json(ReadoutEventJson(view));
    const QJsonObject target = event[QStringLiteral("target")].toObject();
    QCOMPARE(target[QStringLiteral("target")].toString(), QStringLiteral("12.39500"));
    QCOMPARE(target[QStringLiteral("distance")].toString(), QStringLiteral("0.05000"));
    QCOMPARE(target[QStringLiteral("direction")].toString(), QStringLiteral("out"));
    QCOMPARE(target[QStringLiteral("stage")].toString(), QStringLiteral("turn"));
    QCOMPARE(target[QStringLiteral("state")].toString(), QStringLiteral("busy"));

    // Defined at connect with empty texts: no move to show yet.
    view.target = ReadoutView::Target{};
    QVERIFY(Json(ReadoutEventJson(view))[QStringLiteral("target")].isNull());
}

void TestReadoutEvent::readingAge()
{
    // The event text leaves the age out, and WithReadingAge adds it to the finished text, 2.4 s
    // becoming 2400 ms. Two views that differ in age alone thus give equal texts.
    const std::string json = ReadoutEventJson(Live(12.345));
    // The age is no change of what the page shows.
    ReadoutView older = Live(12.345);
    older.readingAgeSeconds = 7.5;
    QCOMPARE(ReadoutEventJson(older), json);
    QCOMPARE(Json(WithReadingAge(json, 2.4))[QStringLiteral("ageMs")].toInteger(), 2400);
    QVERIFY(Json(WithReadingAge(json, std::nullopt))[QStringLiteral("ageMs")].isNull());
    QCOMPARE(Json(WithReadingAge(json, 2.4))[QStringLiteral("reading")].toString(),
             QStringLiteral("12.34500"));
}

QTEST_GUILESS_MAIN(TestReadoutEvent)
#include "test_readout_event.moc"
