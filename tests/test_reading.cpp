// The query, the reply tick and continuous reading, tick by tick on a fake port.
#include "display/StalePositionMarker.h"
#include "support/TestWindow.h"
#include "support/UserNumbers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Connected, with the calls of connecting forgotten.
void connectFake(TestWindow& w)
{
    w->cmdConnect_Click();
    // Tests compare the whole call list in order, so the calls made by connecting must not stand
    // in front of theirs.
    w.port->calls.clear();
}
} // namespace

// Tests put text into the fake port's pendingInput and call the click and tick slots themselves,
// so most steps need no real time. Those that depend on real ticks run the event loop through
// QTRY, qWait or a signal spy. The outcome is read from the port's recorded calls, the window's
// boxes and timers, and the messages shown.
class ReadingTest : public QObject {
    Q_OBJECT
private slots:
    // A query lowers DTR, writes "?" with a CR and starts the 150 ms timer; the tick checks that
    // the port is open, raises DTR again and then reads. An extra call or a changed order fails
    // the comparison.
    void queryAndReplyTickMakeExactlyTheseCalls()
    {
        TestWindow w;
        connectFake(w);
        w->cmdReadFocus_Click();
        QCOMPARE(w.port->calls, QStringList({"DTREnable=false", "Output=?\r"}));
        QVERIFY(!w.port->dtr);
        QCOMPARE(w->replyTimer.interval(), 150);
        QVERIFY(w->replyTimer.isTicking());

        w.port->calls.clear();
        w.port->pendingInput = QStringLiteral("12.345\r");
        w->replyTimer_Tick();
        QCOMPARE(w.port->calls, QStringList({"PortOpen?", "DTREnable=true", "Input"}));
        QVERIFY(w.port->dtr);
        QCOMPARE(w->state().FocusPosition, 12.345F);
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("12.34500"));
        QCOMPARE(w->lblStat->text(), QStringLiteral("Received: 12.345\r"));
        QVERIFY(!w->replyTimer.isEnabled());
    }

    void receivedTexts_data()
    {
        // Three outcomes occur: a number is shown, the text is reported but the old position
        // stays, or the tick fails, leaving box and status alone and the timer running for another
        // try.
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("shown");  // position box afterwards (was "1.00000")
        QTest::addColumn<bool>("completes"); // status written and replyTimer stopped
        QTest::newRow("reply") << "12.345\r" << UserNumber("12.34500") << true;
        // Parsing takes the text before the first CR, here "-0.5"; the 7.1 after it appears in the
        // status line alone.
        QTest::newRow("two replies, first parsed") << "-0.5\r7.1\r" << UserNumber("-0.50000") << true;
        // Without a CR there is no complete reply to convert, so the old position stays, but the
        // tick still completes.
        QTest::newRow("no CR") << "12.3" << UserNumber("1.00000") << true;
        QTest::newRow("nothing") << "" << UserNumber("1.00000") << true;
        QTest::newRow("echoed query") << "?\r12.345\r" << UserNumber("1.00000") << true;
        // A leading "?" is passed over without failing, unlike other text that is no number, such
        // as ERR below.
        QTest::newRow("damaged first character") << "?2.345\r" << UserNumber("1.00000") << true;
        QTest::newRow("line feed around") << " 4.5 \r\n" << UserNumber("4.50000") << true;
        // A CR is present but the part before it is empty, which fails to convert, unlike input
        // with no CR at all.
        QTest::newRow("CR alone fails") << "\r" << UserNumber("1.00000") << false;
        QTest::newRow("ERR fails") << "ERR\r" << UserNumber("1.00000") << false;
        // The largest single-precision value is about 3.4E+38, so this one overflows the type the
        // position is kept in.
        QTest::newRow("beyond single range fails") << "1E+39\r" << UserNumber("1.00000") << false;
    }
    void receivedTexts()
    {
        QFETCH(QString, received);
        QFETCH(QString, shown);
        QFETCH(bool, completes);
        TestWindow w;
        connectFake(w);
        w->cmdReadFocus_Click();
        // A first complete reading puts "1.00000" into the box, so a row expecting that text shows
        // that the old value was kept.
        w.port->pendingInput = QStringLiteral("1\r");
        w->replyTimer_Tick();
        w->lblStat->setText(QStringLiteral("before"));

        w->cmdReadFocus_Click();
        w.port->pendingInput = received;
        w->replyTimer_Tick();
        QCOMPARE(w->txtFocusPosition->text(), shown);
        QCOMPARE(w->lblStat->text(),
                 completes ? QStringLiteral("Received: ") + received : QStringLiteral("before"));
        QCOMPARE(w->replyTimer.isEnabled(), !completes);
        QVERIFY(w.port->dtr); // raised before the read, whatever came
        QVERIFY(w.messages->shown.isEmpty());
    }

    void failedTickIsRetriedAndReadsWhatCameSince()
    {
        TestWindow w;
        connectFake(w);
        w->cmdReadFocus_Click();
        w.port->pendingInput = QStringLiteral("ERR\r");
        w->replyTimer_Tick();
        // The failed tick leaves its timer running, and that alone is the retry: no second query
        // is sent before the next tick reads 8.5.
        QVERIFY(w->replyTimer.isTicking());
        w.port->pendingInput = QStringLiteral("8.5\r");
        w->replyTimer_Tick();
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("8.50000"));
        QCOMPARE(w->lblStat->text(), QStringLiteral("Received: 8.5\r")); // the ERR is gone
    }

    void failingPortStepEndsTheTickSilently()
    {
        TestWindow w;
        connectFake(w);
        w->cmdReadFocus_Click();
        // The port is still plugged in and just the read fails, so the tick gives up without a
        // message; a port found closed is reported instead, as the lost port test below shows.
        w.port->failOn = {"Input"};
        w->replyTimer_Tick();
        QVERIFY(w->replyTimer.isTicking());
        QVERIFY(w.messages->shown.isEmpty());
        QVERIFY(w.port->dtr); // what came before the failure stays done
    }

    void replyTickWhileDisconnectedDoesNothing()
    {
        TestWindow w;
        connectFake(w);
        w->cmdReadFocus_Click();
        w->cmdConnect_Click(); // disconnected within 150 ms of the query
        w.port->calls.clear();
        w->replyTimer_Tick();
        // Not even "PortOpen?" is asked: the tick stops at the window's own disconnected state,
        // yet leaves the timer running.
        QVERIFY(w.port->calls.isEmpty());
        QVERIFY(w->replyTimer.isTicking());
        // The first tick after the next connection reads whatever has arrived.
        w->cmdConnect_Click();
        w.port->pendingInput = QStringLiteral("3\r");
        w->replyTimer_Tick();
        QCOMPARE(w->lblStat->text(), QStringLiteral("Received: 3\r"));
        QVERIFY(!w->replyTimer.isEnabled());
    }

    void lostPortIsReportedOnceAndMarksTheLinkDisconnected()
    {
        TestWindow w;
        connectFake(w);
        w->cmdReadFocus_Click();
        w->lblStat->setText(QStringLiteral("Received: 1\r"));
        w.port->unplug();
        w.port->calls.clear();
        w->replyTimer_Tick();
        QCOMPARE(w.messages->shown, QStringList{"Port is disconnected"});
        // The tick stops once the port answers that it is closed: DTR and RTS are dropped and no
        // "Input" follows.
        QCOMPARE(w.port->calls, QStringList({"PortOpen?", "DTREnable=false", "RTSEnable=false"}));
        QVERIFY(!w->state().Connected);
        QCOMPARE(w->cmdConnect->text(), QStringLiteral("Connect"));
        QCOMPARE(w->lblStat->text(), QStringLiteral("Received: 1\r"));
        QVERIFY(w->cmdReadFocus->isEnabled());
        QVERIFY(w->cmdContinuous->isEnabled());
        QVERIFY(w->replyTimer.isTicking());
        w->replyTimer_Tick();
        QCOMPARE(w.messages->shown.size(), 1);
    }

    void oneMessageWhilePollingGoesOnUnderTheBox()
    {
        TestWindow w;
        connectFake(w);
        w->txtPollTime->setText(QStringLiteral("20"));
        w->cmdReadFocus_Click();
        w->cmdContinuous_Click(); // polling, with a reply awaited
        w.port->unplug();
        // The user takes their time over the box; the timers go on ticking
        // under it (the one whose tick opened it excepted).
        QSignalSpy pollTicks(&w->pollTimer, &IntervalTimer::tick);
        QSignalSpy replyTicks(&w->replyTimer, &IntervalTimer::tick);
        w.messages->whileOpen = [&] {
            // Three more ticks, of either timer, must arrive with the box open. A failure here
            // returns from the lambda alone, but still fails the test.
            const qsizetype before = pollTicks.size() + replyTicks.size();
            QTRY_VERIFY_WITH_TIMEOUT(pollTicks.size() + replyTicks.size() >= before + 3, 20000);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!w->state().Connected, 20000);
        // Room for fifteen poll intervals of 20 ms or two reply intervals of 150 ms, in which a
        // second message would show up.
        QTest::qWait(300);
        QCOMPARE(w.messages->shown, QStringList{"Port is disconnected"});
    }

    // A port lost while no reply was awaited is found by the next poll tick:
    // continuous reading pauses there until the device is back.
    void pollTickThatFindsThePortClosedReportsOnceAndPausesContinuousReading()
    {
        TestWindow w;
        connectFake(w);
        w->cmdContinuous_Click();
        // replyTimer is enabled from start-up on, even without a query; switched off, it cannot be
        // the one that finds the loss.
        w->replyTimer.setEnabled(false); // no reply awaited
        w.port->unplug();
        w.port->calls.clear();
        w->pollTimer_Tick();
        QCOMPARE(w.messages->shown, QStringList{"Port is disconnected"});
        // The query fails at its write; then the loss is told and the link marked.
        QCOMPARE(w.port->calls, QStringList({"DTREnable=false", "Output=?\r", "PortOpen?", "DTREnable=false",
                                             "RTSEnable=false"}));
        QVERIFY(!w->state().Connected);
        QCOMPARE(w->cmdConnect->text(), QStringLiteral("Connect"));
        // The reading buttons stay as the reply tick's loss leaves them.
        QVERIFY(w->cmdReadFocus->isEnabled());
        QVERIFY(w->cmdContinuous->isEnabled());
        // Caption and mode still say continuous while the timer does not tick: this is the paused
        // state, from which the return of the device resumes polling without a click.
        QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Stop"));
        QVERIFY(w->state().ContinuousMode);
        QVERIFY(!w->pollTimer.isTicking());
        QVERIFY(w->stalePositionMarker().isStale());
        QVERIFY(w->watchTimer.isTicking());
        w->pollTimer_Tick();
        w->replyTimer_Tick();
        QCOMPARE(w.messages->shown.size(), 1);

        // Back: polling goes on at the poll time it was started with.
        w.port->deviceBack = true;
        w->watchTimer_Tick();
        QVERIFY(w->state().Connected);
        QVERIFY(w->pollTimer.isTicking());
        QCOMPARE(w->pollTimer.interval(), 1000);
        QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Stop"));
        QCOMPARE(w.messages->shown.size(), 1);
    }

    // After the user disconnects, polls still fail in silence.
    void pollTickAfterADisconnectStaysSilent()
    {
        TestWindow w;
        connectFake(w);
        w->cmdContinuous_Click();
        w->cmdConnect_Click();
        // The user ended the connection, so the failing query is no loss to report.
        w->pollTimer_Tick();
        QVERIFY(w.messages->shown.isEmpty());
        QVERIFY(w->state().ContinuousMode);
        QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Stop"));
    }

    void oneMessageWhenTheReplyTimerTicksUnderTheBox()
    {
        TestWindow w;
        connectFake(w);
        w->cmdReadFocus_Click(); // a reply is awaited...
        w.port->unplug();
        QSignalSpy replyTicks(&w->replyTimer, &IntervalTimer::tick);
        // The open box still lets ticks through, so replyTimer_Tick runs while the click that
        // opened the box has not returned. Two such ticks must pass without a second box.
        w.messages->whileOpen = [&] { QTRY_VERIFY_WITH_TIMEOUT(replyTicks.size() >= 2, 20000); };
        w->cmdReadFocus_Click(); // ...when the next press finds the port gone
        QCOMPARE(w.messages->shown, QStringList{"Port is disconnected"});
        QVERIFY(!w->state().Connected);
    }

    void readOnAPortThatCannotBeWrittenReportsOnce()
    {
        TestWindow w;
        connectFake(w);
        w->cmdContinuous_Click();
        w.port->unplug();
        // A press ends continuous reading even if its query then fails, whereas a failing poll
        // tick keeps the mode and pauses.
        w->cmdReadFocus_Click();
        QCOMPARE(w.messages->shown, QStringList{"Port is disconnected"});
        QVERIFY(!w->state().Connected);
        QCOMPARE(w->cmdConnect->text(), QStringLiteral("Connect"));
        // Continuous reading still ends, and no reply tick is armed by the failed query.
        QVERIFY(!w->state().ContinuousMode);
        QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Read Continuously"));
        QVERIFY(!w->pollTimer.isEnabled());
        w->replyTimer_Tick();
        QCOMPARE(w.messages->shown.size(), 1);
    }

    // The second press restarts the 150 ms count rather than adding another, so a single tick
    // collects both replies.
    void twoPressesWithinTheReplyWindowGiveOneTick()
    {
        TestWindow w;
        connectFake(w);
        QSignalSpy ticks(&w->replyTimer, &IntervalTimer::tick);
        w->cmdReadFocus_Click();
        w->cmdReadFocus_Click();
        w.port->pendingInput = QStringLiteral("1.5\r1.6\r");
        QVERIFY(ticks.wait(10000));
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("1.50000"));
        QCOMPARE(w->lblStat->text(), QStringLiteral("Received: 1.5\r1.6\r"));
        QCOMPARE(w.port->written, QStringLiteral("?\r?\r"));
        QTest::qWait(400);
        QCOMPARE(ticks.size(), 1);
    }

    void continuousStartAndStop()
    {
        TestWindow w;
        connectFake(w);
        w->cmdContinuous_Click();
        QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Stop"));
        QVERIFY(w->state().ContinuousMode);
        QCOMPARE(w->pollTimer.interval(), 1000);
        QVERIFY(w->pollTimer.isTicking());
        QCOMPARE(w.port->calls, QStringList{"DTREnable=false"}); // no query at the click
        // replyTimer is still enabled from start-up: the stray reply tick comes 150 ms later.
        QCOMPARE(w->replyTimer.interval(), 150);
        QVERIFY(w->replyTimer.isTicking());
        w.port->pendingInput = QStringLiteral("arrived since connecting");
        w->replyTimer_Tick();
        QCOMPARE(w->lblStat->text(), QStringLiteral("Received: arrived since connecting"));
        QVERIFY(!w->replyTimer.isEnabled());

        w->pollTimer_Tick();
        QCOMPARE(w.port->written, QStringLiteral("?\r"));
        QVERIFY(w->replyTimer.isTicking());
        // The reply tick is what raises DTR after a query; cancelled here, it leaves the line as
        // the query set it.
        w->cmdContinuous_Click();
        QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Read Continuously"));
        QVERIFY(!w->state().ContinuousMode);
        QVERIFY(!w->replyTimer.isEnabled()); // the awaited reply is abandoned
        QVERIFY(!w->pollTimer.isEnabled());
        QVERIFY(!w.port->dtr); // and DTR stays low
    }

    void readFocusEndsContinuousReadingAndStillShowsItsReply()
    {
        TestWindow w;
        connectFake(w);
        w->cmdContinuous_Click();
        w->cmdReadFocus_Click();
        QVERIFY(!w->state().ContinuousMode);
        QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Read Continuously"));
        QVERIFY(!w->pollTimer.isEnabled());
        // Ending continuous reading switches replyTimer off, as continuousStartAndStop() shows, so
        // the query has to come after that step; in the other order its reply would not be read.
        QVERIFY(w->replyTimer.isTicking());
        w.port->pendingInput = QStringLiteral("6.25\r");
        w->replyTimer_Tick();
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("6.25000"));
    }

    void pollTimesThatNeverTick_data()
    {
        // Both are numbers the box accepts. A plain QTimer set to 0 would fire on each pass of the
        // event loop and flood the port with queries.
        QTest::addColumn<QString>("pollTime");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-500";
    }
    void pollTimesThatNeverTick()
    {
        QFETCH(QString, pollTime);
        TestWindow w;
        connectFake(w);
        w->txtPollTime->setText(pollTime);
        w->cmdContinuous_Click();
        QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Stop"));
        QVERIFY(w->state().ContinuousMode);
        QVERIFY(!w->pollTimer.isTicking());
        QTest::qWait(300);
        QCOMPARE(w.port->written, QString());
    }

    void pollTimeBelowTheReplyWindowReadsNothing()
    {
        TestWindow w;
        connectFake(w);
        w->txtPollTime->setText(QStringLiteral("20"));
        QSignalSpy replyTicks(&w->replyTimer, &IntervalTimer::tick);
        w->cmdContinuous_Click();
        // Every poll restarts the 150 ms count before it runs out.
        QTRY_VERIFY_WITH_TIMEOUT(w.port->written.count('?') >= 10, 20000);
        // Ten queries at 20 ms span about 200 ms, longer than the 150 ms count would have lasted
        // without a restart. With no reply tick, nothing raises DTR again.
        QCOMPARE(replyTicks.size(), 0);
        QVERIFY(!w.port->dtr);
    }

    void pollTimeBox_data()
    {
        // The texts are entered one after another, and a text that cannot be used leaves the poll
        // time from the one before.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("pollTime");
        QTest::newRow("typed") << QStringList{"250"} << 250;
        // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding halves up
        // would give 3 and 4.
        QTest::newRow("2.5 to even") << QStringList{UserNumber("2.5")} << 2;
        QTest::newRow("3.5 to even") << QStringList{UserNumber("3.5")} << 4;
        QTest::newRow("letters keep the last") << QStringList{"300", "abc"} << 300;
        QTest::newRow("empty while retyping") << QStringList{"300", ""} << 300;
        // 40000 is above 32767, the largest signed 16-bit value, so 300 stays.
        QTest::newRow("beyond 16 bits") << QStringList{"300", "40000"} << 300;
    }
    void pollTimeBox()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, pollTime);
        TestWindow w;
        for (const QString& text : texts)
            w->txtPollTime->setText(text);
        QCOMPARE(w->state().PollTime, int16_t(pollTime));
    }

    void typingOverThePollTimeSetsItKeyByKey()
    {
        TestWindow w;
        QList<int> seen;
        // Qt calls slots in the order they were connected, so this one runs after the window's own
        // and sees the value already updated.
        QObject::connect(w->txtPollTime, &QLineEdit::textChanged, [&] { seen.append(w->state().PollTime); });
        w->txtPollTime->selectAll();
        QTest::keyClicks(w->txtPollTime, QStringLiteral("250"));
        QCOMPARE(seen, (QList<int>{2, 25, 250}));
    }

    void newPollTimeWaitsForTheNextStart()
    {
        TestWindow w;
        connectFake(w);
        w->cmdContinuous_Click();
        w->txtPollTime->setText(QStringLiteral("400"));
        // A running pollTimer keeps the interval it was started with; the two clicks below stop it
        // and start it again, which is when 400 is taken.
        QCOMPARE(w->pollTimer.interval(), 1000);
        w->cmdContinuous_Click();
        w->cmdContinuous_Click();
        QCOMPARE(w->pollTimer.interval(), 400);
    }
};

QTEST_MAIN(ReadingTest)
#include "test_reading.moc"
