// The rules of a move made by hand, reading by reading: when the target
// counts as reached, when the person is told to hold still, and when an
// unattended move gives up.
#include "GuidedMove.h"
#include "GuidedMoveTexts.h"

#include <QTest>

#include <vector>

namespace {
// One call to onReading(): a position and the moment it was taken. The seconds are on the clock
// given to start(), so they are absolute times and not gaps between readings.
struct Reading {
    std::int64_t steps;
    double seconds;
};
using Steps = std::vector<GuidedMove::Step>;
using Readings = std::vector<Reading>;
} // namespace

// QTest keeps row values in a QVariant, which needs the type declared here, at global scope,
// before addColumn and QFETCH name it.
Q_DECLARE_METATYPE(Readings)
Q_DECLARE_METATYPE(Steps)

class GuidedMoveTest : public QObject {
    Q_OBJECT

private slots:
    // Each row starts a move from 1234500 to 1239500 at time 0 with the
    // default rules (tolerance 250 steps, time-out 120 s) and feeds the readings.
    void readingByReading_data()
    {
        using S = GuidedMove::Step;
        QTest::addColumn<Readings>("readings");
        QTest::addColumn<Steps>("expected");
        // Within means 1239250 to 1239750. 1239400 at 3 s is the first reading inside and starts
        // the second of holding; 1239498 at 4 s completes it.
        QTest::newRow("turned at a person's pace, held for a second")
            << Readings{{1236000, 1}, {1238500, 2}, {1239400, 3}, {1239498, 4}}
            << Steps{S::Turning, S::Turning, S::Settling, S::Reached};
        // The holding time runs from the first reading inside, at 10.0. The third comes 0.6 s
        // later and still settles; at 11.0 the second is exactly full, which is enough.
        QTest::newRow("two readings within, but not yet a second apart (fast poll)")
            << Readings{{1239450, 10.0}, {1239480, 10.2}, {1239490, 10.6}, {1239500, 11.0}}
            << Steps{S::Settling, S::Settling, S::Settling, S::Reached};
        // The 5 s since the start don't count as holding, because nothing before this reading was
        // seen within the tolerance.
        QTest::newRow("a second within, but only one reading")
            << Readings{{1239300, 5}} << Steps{S::Settling};
        // 1240000 is 500 steps beyond the target and discards the settling begun at 3 s. It begins
        // anew at 5 s, so the move ends at 6 s and not already at 5 s.
        QTest::newRow("passing through the target does not count")
            << Readings{{1239400, 3}, {1240000, 4}, {1239600, 5}, {1239520, 6}}
            << Steps{S::Settling, S::Turning, S::Settling, S::Reached};
        // The tolerance lies on both sides: 1240500 is still 1000 steps too far, while 1239700,
        // 200 beyond the target, begins the settling without having to come back past it.
        QTest::newRow("overshot once, then back")
            << Readings{{1238000, 2}, {1241000, 4}, {1240500, 6}, {1239700, 8}, {1239600, 9}}
            << Steps{S::Turning, S::Turning, S::Turning, S::Settling, S::Reached};
        // Both readings are 250 steps from the target, on opposite sides. Moving 500 steps between
        // them doesn't restart the settling, since neither is outside.
        QTest::newRow("the edge of the tolerance counts as within")
            << Readings{{1239250, 1}, {1239750, 2}} << Steps{S::Settling, S::Reached};
        QTest::newRow("one step beyond it does not")
            << Readings{{1239249, 1}, {1239751, 2}} << Steps{S::Turning, S::Turning};
        QTest::newRow("nobody at the knob: ends at the time-out, not before")
            << Readings{{1234500, 60}, {1234500, 119.9}, {1234500, 120}}
            << Steps{S::Turning, S::Turning, S::TimedOut};
        // The first wobble is one step closer than the start, once; the time-out runs from it.
        QTest::newRow("a reading wobbling at rest is no progress")
            << Readings{{1234501, 30}, {1234499, 60}, {1234501, 90}, {1234499, 149}, {1234501, 150}}
            << Steps{S::Turning, S::Turning, S::Turning, S::Turning, S::TimedOut};
        // The readings are 100 s apart and 4500, 3500, 2500 and 1500 steps from the target. Each
        // is the closest so far and restarts the 120 s, so 400 s in all ends nothing.
        QTest::newRow("slow but steady progress keeps the move alive")
            << Readings{{1235000, 100}, {1236000, 200}, {1237000, 300}, {1238000, 400}}
            << Steps{S::Turning, S::Turning, S::Turning, S::Turning};
        // The distance grows from 5000 to 9500 and then 19500 steps, so the time-out still runs
        // from the start and ends the move at 120 s.
        QTest::newRow("turning away is no progress")
            << Readings{{1230000, 50}, {1220000, 120}} << Steps{S::Turning, S::TimedOut};
        QTest::newRow("after the end, readings change nothing")
            << Readings{{1239500, 1}, {1239500, 2}, {1239500, 3}} << Steps{S::Settling, S::Reached, S::Idle};
    }

    void readingByReading()
    {
        QFETCH(Readings, readings);
        QFETCH(Steps, expected);
        GuidedMove move;
        // The order is target, position at the start, time of the start, rules. Swapping the first
        // two would still compile.
        move.start(1239500, 1234500, 0, GuideRules{});
        QVERIFY(move.active());
        Steps got;
        for (const Reading& reading : readings)
            got.push_back(move.onReading(reading.steps, reading.seconds));
        QCOMPARE(got, expected);
        // Only the last step tells whether the move should be over. Idle counts as ended too, for
        // the row that goes on reading after Reached. back() needs a step, so a row must hold at
        // least one reading.
        const bool ended = got.back() == GuidedMove::Step::Reached ||
                           got.back() == GuidedMove::Step::TimedOut || got.back() == GuidedMove::Step::Idle;
        QCOMPARE(move.active(), !ended);
    }

    void aNewTargetReplacesTheMoveUnderWay()
    {
        GuidedMove move;
        move.start(1239500, 1234500, 0, GuideRules{});
        QCOMPARE(move.onReading(1239400, 1), GuidedMove::Step::Settling);
        // No stop() is needed before a new start(). Had the old target stayed, the next reading,
        // 1239450 at 2 s, would complete its second of holding and give Reached.
        move.start(1200000, 1239400, 1.5, GuideRules{});
        QCOMPARE(move.target(), std::int64_t(1200000));
        // What counted toward the old target counts for nothing now.
        QCOMPARE(move.onReading(1239450, 2), GuidedMove::Step::Turning);
        QCOMPARE(move.onReading(1200100, 3), GuidedMove::Step::Settling);
        QCOMPARE(move.onReading(1200000, 4), GuidedMove::Step::Reached);
        // The time-out runs from the new start, not the old one.
        move.start(1300000, 1200000, 500, GuideRules{});
        // 619 is 119 s after the start at 500, and 620 is the full 120 s.
        QCOMPARE(move.onReading(1200000, 619), GuidedMove::Step::Turning);
        QCOMPARE(move.onReading(1200000, 620), GuidedMove::Step::TimedOut);
    }

    void stoppedMovesTakeNoReadings()
    {
        GuidedMove move;
        QCOMPARE(move.onReading(1239500, 0), GuidedMove::Step::Idle);
        move.start(1239500, 1234500, 0, GuideRules{});
        QCOMPARE(move.onReading(1239500, 1), GuidedMove::Step::Settling);
        move.stop();
        QVERIFY(!move.active());
        QCOMPARE(move.onReading(1239500, 2), GuidedMove::Step::Idle);
        // Started again, the settling counts from nothing.
        move.start(1239500, 1239500, 3, GuideRules{});
        // The move starts on its target, yet the position given to start() doesn't count as a
        // reading within: one second after the start this still only settles.
        QCOMPARE(move.onReading(1239500, 4), GuidedMove::Step::Settling);
        QCOMPARE(move.onReading(1239500, 5), GuidedMove::Step::Reached);
    }

    void rulesOfTheUser_data()
    {
        QTest::addColumn<qint64>("tolerance");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<qint64>("reading");
        QTest::addColumn<bool>("within");
        // 1239489 is 11 steps short and falls outside a tolerance of 10; 1239490 is exactly 10
        // short and falls inside. With 5000 even the starting position is within.
        QTest::newRow("tight tolerance") << qint64(10) << 120.0 << qint64(1239489) << false;
        QTest::newRow("tight tolerance, inside") << qint64(10) << 120.0 << qint64(1239490) << true;
        QTest::newRow("wide tolerance") << qint64(5000) << 120.0 << qint64(1234500) << true;
    }

    void rulesOfTheUser()
    {
        QFETCH(qint64, tolerance);
        QFETCH(double, timeout);
        QFETCH(qint64, reading);
        QFETCH(bool, within);
        GuidedMove move;
        move.start(1239500, 1234500, 0, GuideRules{tolerance, timeout});
        // A single reading can't reach the target, so Settling is the sign that it was within the
        // tolerance.
        QCOMPARE(move.onReading(reading, 1) == GuidedMove::Step::Settling, within);
    }

    void shortTimeOut()
    {
        GuidedMove move;
        move.start(1239500, 1234500, 0, GuideRules{250, 5});
        QCOMPARE(move.onReading(1234500, 4.9), GuidedMove::Step::Turning);
        QCOMPARE(move.onReading(1234500, 5), GuidedMove::Step::TimedOut);
    }

    void directionFollowsTheReadings()
    {
        // True when the second count is greater than the first. Equal counts are not outward, so
        // false alone doesn't mean there is a way to turn inward.
        QVERIFY(GuidedMove::isOutward(1234500, 1239500));
        QVERIFY(!GuidedMove::isOutward(1239500, 1234500));
        QVERIFY(!GuidedMove::isOutward(1239500, 1239500));
    }

    // What the person at the knob reads: five decimals with a dot in any
    // locale, the target from the steps with the origin and the scale.
    void textsForThePerson_data()
    {
        QTest::addColumn<qlonglong>("targetSteps");
        QTest::addColumn<double>("origin");
        QTest::addColumn<double>("stepsPerUnit");
        QTest::addColumn<double>("now");
        QTest::addColumn<QString>("instruction");
        QTest::newRow("out, default scale") << 1239500LL << 0.0 << 100000.0 << 12.345
                                            << "Turn the focuser out by 0.05000 to 12.39500 (now 12.34500).";
        // The target is 12 + 34500 / 100000 = 12.345, which is 0.055 below 12.4. The distance is
        // printed without a sign; the word "in" carries the direction.
        QTest::newRow("in, from an origin") << 34500LL << 12.0 << 100000.0 << 12.4
                                            << "Turn the focuser in by 0.05500 to 12.34500 (now 12.40000).";
        QTest::newRow("coarse scale: a binary 0.1 still reads 0.10000")
            << 1LL << 0.0 << 10.0 << 0.0 << "Turn the focuser out by 0.10000 to 0.10000 (now 0.00000).";
        QTest::newRow("below zero") << 0LL << -1.5 << 1000.0 << -1.25
                                    << "Turn the focuser in by 0.25000 to -1.50000 (now -1.25000).";
    }
    void textsForThePerson()
    {
        QFETCH(qlonglong, targetSteps);
        QFETCH(double, origin);
        QFETCH(double, stepsPerUnit);
        QFETCH(double, now);
        QFETCH(QString, instruction);
        const double target = StepsToUnits(targetSteps, origin, stepsPerUnit);
        QCOMPARE(QString::fromStdString(TurnInstruction(target, now)), instruction);
    }

    void unitsTextRoundsToFiveDecimals()
    {
        QCOMPARE(UnitsText(12.394999999), std::string("12.39500"));
        // What rounds to zero loses its minus sign, which plain "%.5f" would keep as -0.00000. The
        // next value, half of the last decimal, goes away from zero and keeps it.
        QCOMPARE(UnitsText(-0.000004), std::string("0.00000"));
        QCOMPARE(UnitsText(-0.000005), std::string("-0.00001"));
        QCOMPARE(UnitsText(21474.83647), std::string("21474.83647"));
    }

    void guideDirectionKeepsTheToleranceQuiet()
    {
        // The target comes first, then the position. 5000 steps below gives "out"; exactly 250
        // away is within the tolerance and gives no direction; 251 above gives "in".
        QCOMPARE(GuideDirection(1239500, 1234500, 250), std::string("out"));
        QCOMPARE(GuideDirection(1239500, 1239250, 250), std::string(""));
        QCOMPARE(GuideDirection(1239500, 1239751, 250), std::string("in"));
    }
};

QTEST_GUILESS_MAIN(GuidedMoveTest)
#include "test_guided_move.moc"
