// Position texts, the zero mark, the offset display and the setpoint colours.
#include "support/TestWindow.h"
#include "support/UserNumbers.h"

#include "core/Nearness.h"
#include "core/PositionFormat.h"
#include "core/SetpointCount.h"
#include "display/BackColor.h"
#include "widgets/ControlValues.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <limits>

// Singles are turned into text and compared with setpoints, first by calling the two functions on
// data rows, then through a test window. There reply() carries a reading from the port's pending
// input through the timer tick into the state, the position box and the colours. The state keeps
// readings, setpoints and zero mark as plain values, while the boxes keep text made earlier. A new
// zero mark therefore shows only after the next reading or a change of the offset box, and the
// order of steps in each test matters.
Q_DECLARE_METATYPE(Nearness)

namespace {
// Passed explicitly, so the expected texts with a decimal point hold in whatever locale the tests
// run.
const QLocale english(QLocale::English, QLocale::UnitedStates);
constexpr float kMax = std::numeric_limits<float>::max();

// A connected window whose next reply tick reads the given text.
void reply(TestWindow& w, const QString& text)
{
    // The button toggles, so clicking it while connected would disconnect instead.
    if (!w->state().Connected) w->cmdConnect_Click();
    w->cmdReadFocus_Click();
    // Put in after the query and before the tick, so that this tick finds the text waiting.
    w.port->pendingInput = text;
    w->replyTimer_Tick();
}

QList<BgrOrSystemColor> colours(const TestWindow& w)
{
    QList<BgrOrSystemColor> result;
    for (QLineEdit* box : w->txtSetpoint)
        result.append(BackColor(box));
    return result;
}
} // namespace

class PositionDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void formatPosition_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("expected");
        // 1.015625 is 65/64 and exact in binary, a true tie at the sixth decimal. Rounding half to
        // even would give 1.01562.
        QTest::newRow("halfway rounds away") << 1.015625F << "1.01563";
        QTest::newRow("negative halfway rounds away") << -1.015625F << "-1.01563";
        QTest::newRow("padded") << 2.0F << "2.00000";
        QTest::newRow("leading zero") << 0.5F << "0.50000";
        QTest::newRow("zero") << 0.0F << "0.00000";
        QTest::newRow("negative zero") << -0.0F << "0.00000";
        // The sign has to be judged after rounding, or this would come out as minus zero.
        QTest::newRow("tiny negative rounds to zero") << -0.000001F << "0.00000";
        QTest::newRow("all integer digits") << 123.5F << "123.50000";
        QTest::newRow("negative") << -0.25F << "-0.25000";
        QTest::newRow("reading") << 12.345F << "12.34500";
        QTest::newRow("carry") << 9.999996F << "10.00000";
        // The shortest text that reads back as the same single is what gets rounded:
        // the unit's own digits come out unchanged.
        QTest::newRow("unit's digits, not the binary tail") << 999.990F << "999.99000";
        QTest::newRow("five decimals kept above 100") << 123.45678F << "123.45678";
        // The stored single is about 0.00000499999987, just under the tie, and would round down to
        // 0.00000. Rounding its shortest text, 0.000005, gives the expected 0.00001.
        QTest::newRow("half of the last place rounds up") << 0.000005F << "0.00001";
        // Above 2^24 the window shows every digit of the single, as std::to_chars
        // writes it in fixed notation.
        QTest::newRow("above 2^24: the single's own digits") << 123456790.0F << "123456792.00000";
        QTest::newRow("largest single") << kMax << "340282346638528859811704183484516925440.00000";
    }
    void formatPosition()
    {
        QFETCH(float, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatPosition(value, english), expected);
    }

    void formatPositionUsesTheUsersSeparator()
    {
        QCOMPARE(FormatPosition(2.0F, QLocale(QLocale::German)), QStringLiteral("2,00000"));
    }

    void nearness_data()
    {
        QTest::addColumn<float>("setpoint");
        QTest::addColumn<float>("position");
        QTest::addColumn<Nearness>("expected");
        // The limit is 0.002, but the subtraction works on rounded singles: the same nominal
        // distance falls just below it here and just above it in the next row.
        QTest::newRow("1 and 1.002: 0.00199997 apart") << 1.0F << 1.002F << Nearness::Near;
        QTest::newRow("2 and 2.002: 0.00200009 apart") << 2.0F << 2.002F << Nearness::Away;
        QTest::newRow("0 and 0.002: not strictly less") << 0.0F << 0.002F << Nearness::Away;
        QTest::newRow("0 and -0.00199: sign does not matter") << 0.0F << -0.00199F << Nearness::Near;
        QTest::newRow("never set, reading 0") << 0.0F << 0.0F << Nearness::Exact;
        QTest::newRow("equal") << 12.345F << 12.345F << Nearness::Exact;
        // Exact means equal values, not equal texts: neighbouring singles near 12.345 differ by
        // about 0.00000095 and are only Near.
        QTest::newRow("one ulp apart") << 12.345F << std::nextafter(12.345F, 13.0F) << Nearness::Near;
        // The distance is twice the largest single and does not fit in one; the answer must still
        // be Away.
        QTest::newRow("distance beyond range") << kMax << -kMax << Nearness::Away;
    }
    void nearness()
    {
        QFETCH(float, setpoint);
        QFETCH(float, position);
        QFETCH(Nearness, expected);
        QCOMPARE(NearnessOf(setpoint, position), expected);
    }

    void offsetDisplayBeforeAnyReading()
    {
        TestWindow w;
        // Position and setpoints start at 0, so the offset display shows 0 - 1.25. Changing the
        // box afterwards is what writes the texts.
        w->state().ZeroOffset = 1.25F;
        w->chkOffset->setChecked(true);
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("-1.25000"));
        // Setpoints never set show the negated zero mark.
        QCOMPARE(w->txtSetpoint[0]->text(), UserNumber("-1.25000"));
        w->chkOffset->setChecked(false);
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("0.00000"));
        QCOMPARE(w->txtSetpoint[3]->text(), UserNumber("0.00000"));
    }

    void readingsInBothDisplays_data()
    {
        QTest::addColumn<float>("zero");
        QTest::addColumn<QString>("received");
        QTest::addColumn<int>("displayOffset");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << 1.25F << "1.5\r" << 0 << UserNumber("1.50000");
        QTest::newRow("offset") << 1.25F << "1.5\r" << 1 << UserNumber("0.25000");
        QTest::newRow("offset below zero mark") << 1.5F << "1.25\r" << 1 << UserNumber("-0.25000");
        // The third state of the box, 2, counts as switched on just like 1: 1.5 - 1.25 gives 0.25.
        QTest::newRow("grayed is offset") << 1.25F << "1.5\r" << 2 << UserNumber("0.25000");
    }
    void readingsInBothDisplays()
    {
        QFETCH(float, zero);
        QFETCH(QString, received);
        QFETCH(int, displayOffset);
        QFETCH(QString, shown);
        TestWindow w;
        w->state().ZeroOffset = zero;
        // The box is set before the reading arrives, so the shown text comes from the tick and not
        // from a later rewrite.
        SetCheckBoxValue(w->chkOffset, displayOffset);
        reply(w, received);
        QCOMPARE(w->txtFocusPosition->text(), shown);
    }

    void setZeroWaitsForTheNextReading()
    {
        TestWindow w;
        w->chkOffset->setChecked(true);
        reply(w, "3.5\r");
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("3.50000"));
        // Stores the last reading, 3.5, as the zero mark without touching the box; the next equal
        // reading then shows 3.5 - 3.5.
        w->cmdZero_Click();
        QCOMPARE(w->state().ZeroOffset, 3.5F);
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("3.50000")); // not rewritten
        reply(w, "3.5\r");
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("0.00000"));
    }

    void setZeroInPlainDisplayShowsNothingUntilOffsetIsSwitchedOn()
    {
        TestWindow w;
        reply(w, "2.25\r");
        w->cmdZero_Click();
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("2.25000"));
        // Switching the box on rewrites the text at once from the stored 2.25 and the zero mark
        // 2.25, without a new reading.
        w->chkOffset->setChecked(true);
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("0.00000"));
    }

    void displayOffsetRewritesFromValuesNotFromBoxes()
    {
        TestWindow w;
        reply(w, "5\r");
        w->cmdSet_Click(1);
        // Text that is no number shows that the box is not read back: the rewrite takes the stored
        // 5 minus 1 and gives 4.
        w->txtFocusPosition->setText(QStringLiteral("typed by the user"));
        w->state().ZeroOffset = 1.0F;
        w->chkOffset->setChecked(true);
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("4.00000"));
        QCOMPARE(w->txtSetpoint[0]->text(), UserNumber("-1.00000"));
        QCOMPARE(w->txtSetpoint[1]->text(), UserNumber("4.00000"));
        QCOMPARE(w->state().SetpointValue[1], 5.0F);
    }

    void offsetBeyondSingleRangeLeavesTextsAndWindowUsable()
    {
        TestWindow w;
        reply(w, "3E+38\r");
        // 3E38 - (-3E38) is 6E38, beyond the largest single of about 3.4E38, so the position keeps
        // its old text. A setpoint of 0 gives 3E38, which still fits.
        w->state().ZeroOffset = -3.0E38F;
        w->chkOffset->setChecked(true); // the position's offset overflows, the setpoints' do not
        QCOMPARE(w->txtFocusPosition->text(), FormatPosition(3.0E38F));
        QCOMPARE(w->txtSetpoint[0]->text(), FormatPosition(3.0E38F));
        // A reading whose offset overflows ends the tick: old text, replyTimer still armed.
        w->cmdReadFocus_Click();
        w.port->pendingInput = QStringLiteral("3.1E+38\r");
        w->replyTimer_Tick();
        // The value is stored before the offset is worked out, so the state already holds the new
        // reading while the box shows the old one.
        QCOMPARE(w->state().FocusPosition, 3.1E38F);
        QCOMPARE(w->txtFocusPosition->text(), FormatPosition(3.0E38F));
        QVERIFY(w->replyTimer.isTicking());
        QVERIFY(w->lblStat->text() != QStringLiteral("Received: 3.1E+38\r"));
    }

    void setCopiesTheTextAndStoresThePositionAsRead()
    {
        TestWindow w;
        // Before any reading: the empty position box and the value 0.
        w->state().SetpointValue[2] = 7.0F;
        // The 7 put in beforehand makes it visible that Set really stores the position's 0 and
        // does not merely leave the row alone.
        w->cmdSet_Click(2);
        QCOMPARE(w->txtSetpoint[2]->text(), QString());
        QCOMPARE(w->state().SetpointValue[2], 0.0F);

        w->state().ZeroOffset = 1.0F;
        w->chkOffset->setChecked(true);
        reply(w, "3\r");
        w->cmdSet_Click(0);
        QCOMPARE(w->txtSetpoint[0]->text(), UserNumber("2.00000")); // as shown
        QCOMPARE(w->state().SetpointValue[0], 3.0F);                // as read
        // After "Set Zero" the copied text is still made with the old zero mark...
        w->cmdZero_Click();
        w->cmdSet_Click(1);
        QCOMPARE(w->txtSetpoint[1]->text(), UserNumber("2.00000"));
        // ...until "Display Offset" changes and rewrites it from the value.
        w->chkOffset->setChecked(false);
        // Only a change of the box triggers the rewrite, hence off and on again; the stored 3
        // minus the new mark 3 then gives zero.
        w->chkOffset->setChecked(true);
        QCOMPARE(w->txtSetpoint[1]->text(), UserNumber("0.00000"));
    }

    void everyParsedReadingColoursEveryBox()
    {
        TestWindow w;
        QCOMPARE(colours(w), QList<BgrOrSystemColor>(kSetpointCount, kWindowBackground));
        reply(w, "1.002\r");
        w->cmdSet_Click(0);
        w->cmdSet_Click(3);
        QCOMPARE(colours(w),
                 QList<BgrOrSystemColor>(kSetpointCount, kWindowBackground)); // "Set" does not recolour
        // The same reading again compares equal with rows 0 and 3 and turns them green; rows 1 and
        // 2 still hold 0, which is 1.002 away.
        reply(w, "1.002\r");
        QCOMPARE(colours(w), (QList<BgrOrSystemColor>{kSetpointGreen, kWindowBackground, kWindowBackground,
                                                      kSetpointGreen}));
        // Against the reading 1.002 this is 0.00199997 apart, just inside the limit, hence yellow
        // and not green.
        w->state().SetpointValue[1] = 1.0F;
        reply(w, "1.002\r");
        QCOMPARE(BackColor(w->txtSetpoint[1]), kSetpointYellow);
        // A never-set row (value 0) turns green at a reading of exactly 0.
        reply(w, "0\r");
        QCOMPARE(BackColor(w->txtSetpoint[2]), kSetpointGreen);
        QCOMPARE(BackColor(w->txtSetpoint[0]), kWindowBackground);
    }

    void setThenReadTurnsGreenInOffsetDisplayToo()
    {
        TestWindow w;
        // The box shows 3.70000 while reading and setpoint are both kept as 4.2. The colour
        // compares those plain values, so the zero mark has no part in it.
        w->state().ZeroOffset = 0.5F;
        w->chkOffset->setChecked(true);
        reply(w, "4.2\r");
        w->cmdSet_Click(1);
        reply(w, "4.2\r");
        QCOMPARE(BackColor(w->txtSetpoint[1]), kSetpointGreen);
    }

    void nothingButAParsedReadingChangesAColour()
    {
        TestWindow w;
        // A reading of 0 equals the unset setpoints and turns the boxes green, so a later reset to
        // the window's background would be noticed.
        reply(w, "0\r");
        const auto before = colours(w);
        w->chkOffset->setChecked(true);
        w->cmdZero_Click();
        w->cmdSet_Click(0);
        reply(w, "12.3");      // no CR: nothing parsed
        reply(w, "?\r4\r");    // echoed query: nothing parsed
        // Comes last, because reply() would connect again.
        w->cmdConnect_Click(); // disconnect
        QCOMPARE(colours(w), before);
    }

    void fixedColoursAreReallyPainted()
    {
        TestWindow w;
        SetBackColor(w->txtSetpoint[0], kSetpointYellow);
        QCOMPARE(w->txtSetpoint[0]->palette().color(QPalette::Base), QColor(255, 255, 0));
        SetBackColor(w->txtSetpoint[0], kSetpointGreen);
        QCOMPARE(w->txtSetpoint[0]->palette().color(QPalette::Base), QColor(0, 255, 0));
        SetBackColor(w->txtSetpoint[0], kWindowBackground);
        // The ordinary background depends on the desktop's palette, so a box that was never
        // coloured serves as the measure instead of a fixed value.
        QCOMPARE(w->txtSetpoint[0]->palette().color(QPalette::Base),
                 w->txtNote[0]->palette().color(QPalette::Base));
    }
};

QTEST_MAIN(PositionDisplayTest)
#include "test_position_display.moc"
