// What the INDI driver publishes for a reading: the reading in steps, the
// reading as shown, how long the unit may stay silent, the setpoints' lights,
// and each exchange with the unit as its debug log shows it.
#include "ExchangeLog.h"
#include "NearnessLight.h"
#include "ReadingNumbers.h"
#include "core/StalePositionDeadline.h"
#include "support/RowValues.h"

#include <QTest>

#include <cmath>
#include <optional>

class IndiNumbersTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void shownReading_data();
    void shownReading();
    void silentAfter_data();
    void silentAfter();
    void nearnessLights_data();
    void nearnessLights();
    void exchangeLog_data();
    void exchangeLog();
};

// What the steps come out as: a count, or why there is none.
struct Steps {
    ReadingSteps::Kind kind;
    qint64 steps = 0;
};
Q_DECLARE_METATYPE(Steps)

namespace {
Steps count(qint64 steps)
{
    return {ReadingSteps::Kind::Steps, steps};
}
const Steps below{ReadingSteps::Kind::BelowRange};
const Steps above{ReadingSteps::Kind::AboveRange};
const Steps invalid{ReadingSteps::Kind::Invalid};
} // namespace

void IndiNumbersTest::steps_data()
{
    QTest::addColumn<float>("position");
    QTest::addColumn<double>("origin");
    QTest::addColumn<double>("stepsPerUnit");
    QTest::addColumn<Steps>("steps");
    // All five decimals survive at the default.
    QTest::newRow("12.345 at 100000") << 12.345F << 0.0 << 100000.0 << count(1234500);
    QTest::newRow("12.345 at 1") << 12.345F << 0.0 << 1.0 << count(12);
    QTest::newRow("999.99 at 100000") << 999.99F << 0.0 << 100000.0 << count(99999000);
    // Halves go away from zero, from the unit's decimal digits, not from the
    // float's binary value (0.000005 is slightly below that as a float).
    QTest::newRow("0.5 at 1") << 0.5F << 0.0 << 1.0 << count(1);
    QTest::newRow("2.5 at 1, not to even") << 2.5F << 0.0 << 1.0 << count(3);
    QTest::newRow("0.000005 at 100000") << 0.000005F << 0.0 << 100000.0 << count(1);
    QTest::newRow("0.0000049 at 100000") << 0.0000049F << 0.0 << 100000.0 << count(0);
    QTest::newRow("1.015625 at 100000") << 1.015625F << 0.0 << 100000.0 << count(101563);
    QTest::newRow("0.1 at 3") << 0.1F << 0.0 << 3.0 << count(0);
    QTest::newRow("0.5 at 3") << 0.5F << 0.0 << 3.0 << count(2);
    QTest::newRow("zero") << 0.0F << 0.0 << 100000.0 << count(0);
    QTest::newRow("minus zero") << -0.0F << 0.0 << 100000.0 << count(0);
    QTest::newRow("1e-30 rounds to nothing") << 1e-30F << 0.0 << 100000.0 << count(0);
    QTest::newRow("fractional steps per unit") << 2.0F << 0.0 << 2.5 << count(5);
    QTest::newRow("fractional, half") << 1.0F << 0.0 << 0.5 << count(1);
    // Decimal halves with steps per unit that are no binary fraction of the
    // reading: exact digits round them up on every machine (a 128-bit long
    // double rounded these toward zero).
    QTest::newRow("1.16 at 12.5") << 1.16F << 0.0 << 12.5 << count(15);
    QTest::newRow("33.12 at 3.125") << 33.12F << 0.0 << 3.125 << count(104);
    QTest::newRow("0.06 at 12.5") << 0.06F << 0.0 << 12.5 << count(1);
    QTest::newRow("2.04 at 0.125") << 2.04F << 0.0 << 0.125 << count(0);
    QTest::newRow("2.04 at 1.125 is 2.295") << 2.04F << 0.0 << 1.125 << count(2);
    // Above 2^24 a single holds whole numbers two apart: the steps come from
    // its shortest digits (123456790), not its exact value (123456792).
    QTest::newRow("a reading above 2^24 by its shortest digits")
        << 123456790.0F << 123456780.0 << 1.0 << count(10);
    // The origin: steps = (reading - origin) x steps per unit.
    QTest::newRow("origin 12 at 100000") << 12.345F << 12.0 << 100000.0 << count(34500);
    QTest::newRow("origin 12.3 at 100000") << 12.345F << 12.3 << 100000.0 << count(4500);
    QTest::newRow("origin 1.01 at 12.5") << 1.16F << 0.02 << 12.5 << count(14);
    QTest::newRow("origin -5") << -2.5F << -5.0 << 100000.0 << count(250000);
    QTest::newRow("on the origin") << 12.345F << 12.345 << 100000.0 << count(0);
    QTest::newRow("half a step below the origin") << 1.0F << 1.000005 << 100000.0 << below;
    QTest::newRow("less than half a step below") << 1.0F << 1.000004 << 100000.0 << count(0);
    QTest::newRow("below the origin") << 12.345F << 13.0 << 100000.0 << below;
    // Within 0 ... 2^31 - 1: what clients keep in 32-bit integers.
    QTest::newRow("negative reading") << -12.345F << 0.0 << 100000.0 << below;
    QTest::newRow("largest count") << 1.0F << 0.0 << 2147483647.0 << count(2147483647);
    QTest::newRow("2147483646.5 rounds to it") << 0.5F << 0.0 << 4294967293.0 << count(2147483647);
    QTest::newRow("one past the largest") << 1.0F << 0.0 << 2147483648.0 << above;
    QTest::newRow("2147483647.5 rounds past it") << 0.5F << 0.0 << 4294967295.0 << above;
    QTest::newRow("1e9 at 1e6") << 1e9F << 0.0 << 1e6 << above;
    QTest::newRow("1e30 at 100000") << 1e30F << 0.0 << 100000.0 << above;
    QTest::newRow("largest float") << 3.4028235e38F << 0.0 << 1.0 << above;
    QTest::newRow("largest float below a large origin") << -3.4028235e38F << 3.4e38 << 1e9 << below;
    QTest::newRow("infinity") << INFINITY << 0.0 << 100000.0 << invalid;
    QTest::newRow("no steps per unit") << 1.0F << 0.0 << 0.0 << invalid;
    QTest::newRow("negative steps per unit") << 1.0F << 0.0 << -1.0 << invalid;
}

void IndiNumbersTest::steps()
{
    QFETCH(float, position);
    QFETCH(double, origin);
    QFETCH(double, stepsPerUnit);
    QFETCH(Steps, steps);
    const ReadingSteps got = ReadingToSteps(position, origin, stepsPerUnit);
    ShowRowValue(QStringLiteral("%1 %2").arg(int(got.kind)).arg(qint64(got.steps)));
    QCOMPARE(int(got.kind), int(steps.kind));
    if (steps.kind == ReadingSteps::Kind::Steps) QCOMPARE(qint64(got.steps), steps.steps);
}

void IndiNumbersTest::shownReading_data()
{
    QTest::addColumn<float>("position");
    QTest::addColumn<QString>("printed");
    // What a client prints with the property's "%.5f" is the window's text.
    QTest::newRow("12.345") << 12.345F << "12.34500";
    QTest::newRow("halfway goes away from zero") << 1.015625F << "1.01563";
    QTest::newRow("negative halfway") << -1.015625F << "-1.01563";
    QTest::newRow("999.99") << 999.99F << "999.99000";
    QTest::newRow("0.5") << 0.5F << "0.50000";
}

void IndiNumbersTest::shownReading()
{
    QFETCH(float, position);
    QFETCH(QString, printed);
    ShowRowValue(ExactText(ShownReading(position)));
    QCOMPARE(QString::asprintf("%.5f", ShownReading(position)), printed);
}

void IndiNumbersTest::silentAfter_data()
{
    QTest::addColumn<int>("pollPeriod");
    QTest::addColumn<int>("silentAfter");
    QTest::newRow("200 ms: a second") << 200 << 1000;
    QTest::newRow("333 ms: a second") << 333 << 1000;
    QTest::newRow("1000 ms: three polls") << 1000 << 3000;
    QTest::newRow("600000 ms") << 600000 << 1800000;
}

void IndiNumbersTest::silentAfter()
{
    QFETCH(int, pollPeriod);
    QFETCH(int, silentAfter);
    QCOMPARE(StaleAfterMs(pollPeriod), silentAfter);
}

void IndiNumbersTest::nearnessLights_data()
{
    QTest::addColumn<float>("setpoint");
    QTest::addColumn<float>("position");
    QTest::addColumn<int>("light");
    // Where the window's box is green, yellow, or keeps the window's colour.
    QTest::newRow("exactly on it") << 12.345F << 12.345F << int(IPS_OK);
    QTest::newRow("1 and 1.002 are near") << 1.0F << 1.002F << int(IPS_BUSY);
    QTest::newRow("2 and 2.002 are not") << 2.0F << 2.002F << int(IPS_IDLE);
    QTest::newRow("0 and 0.002: not strictly below") << 0.0F << 0.002F << int(IPS_IDLE);
    QTest::newRow("0 and -0.00199") << 0.0F << -0.00199F << int(IPS_BUSY);
    QTest::newRow("far") << 0.0F << 12.345F << int(IPS_IDLE);
}

void IndiNumbersTest::nearnessLights()
{
    QFETCH(float, setpoint);
    QFETCH(float, position);
    QFETCH(int, light);
    QCOMPARE(int(NearnessLight(NearnessOf(setpoint, position))), light);
}

void IndiNumbersTest::exchangeLog_data()
{
    QTest::addColumn<QByteArray>("received");
    // Each message as logged, "…|" where it came without its CR; "+n" for the rest.
    QTest::addColumn<QStringList>("logged");
    const auto bytes = [](const char* text, int size) { return QByteArray(text, size); };
    QTest::newRow("a reply") << QByteArray("12.345\r") << QStringList{"12.345"};
    QTest::newRow("the query") << QByteArray("?\r") << QStringList{"?"};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
    QTest::newRow("an echo and a reply") << QByteArray("?\r12.345\r") << QStringList{"?", "12.345"};
    QTest::newRow("a bare CR") << QByteArray("\r") << QStringList{""};
    QTest::newRow("half a reply") << QByteArray("12.3") << QStringList{"12.3|"};
    QTest::newRow("a reply and the start of the next")
        << QByteArray("12.345\r12") << QStringList{"12.345", "12|"};
    // Control bytes and bytes beyond ASCII never go out raw: a NUL or a byte
    // that is not UTF-8 breaks a client's XML.
    QTest::newRow("bytes no terminal prints")
        << bytes("\x01\xfe\xff\x7f\x00\r", 6) << QStringList{"\\x01\\xfe\\xff\\x7f\\x00"};
    QTest::newRow("a line feed and an escape")
        << QByteArray("12.345\n\x1b\r") << QStringList{"12.345\\n\\x1b"};
    QTest::newRow("XML's own characters stay for libindi to escape")
        << QByteArray("<a & 'b'>\r") << QStringList{"<a & 'b'>"};
    QTest::newRow("a long line is cut")
        << QByteArray(300, '#') + '\r' << QStringList{QString(64, '#') + "..."};
    QTest::newRow("a flood: the first eight")
        << QByteArray("1\r").repeated(12) << QStringList{"1", "1", "1", "1", "1", "1", "1", "1", "+4"};
}

void IndiNumbersTest::exchangeLog()
{
    QFETCH(QByteArray, received);
    QFETCH(QStringList, logged);
    const ExchangeForLog log = SplitForLog(QString::fromLatin1(received), 8);
    QStringList got;
    for (const auto& message : log.messages)
        got << QString::fromStdString(message.text) + (message.finished ? "" : "|");
    if (log.notShown > 0) got << QStringLiteral("+%1").arg(log.notShown);
    QCOMPARE(got, logged);
}

QTEST_GUILESS_MAIN(IndiNumbersTest)
#include "test_indi_numbers.moc"
