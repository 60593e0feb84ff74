// A position that is no longer live is drawn dimmed and says when it was read.
#include "support/TestWindow.h"
#include "support/UserNumbers.h"

#include "core/StalePositionDeadline.h"
#include "display/StalePositionMarker.h"
#include "display/StalePositionToolTip.h"
#include "widgets/TabControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

namespace {
constexpr int kRunTab = 1;

// How many pixels of the box are drawn in exactly this colour.
int pixelsOf(QWidget* box, const QColor& color)
{
    const QImage image = box->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb()) ++count;
    return count;
}

QColor textColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Text);
}
QColor dimmedColor()
{
    return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

// The box shows its text in one colour and not the other (a few pixels of
// the frame may happen to have the other colour).
bool drawnIn(QWidget* box, const QColor& shown, const QColor& notShown)
{
    const int inShown = pixelsOf(box, shown);
    const int inOther = pixelsOf(box, notShown);
    const bool ok = shown.rgb() != notShown.rgb() && inShown > 100 && inOther * 20 < inShown;
    if (!ok)
        qWarning("%s: %d, %s: %d", qPrintable(shown.name()), inShown, qPrintable(notShown.name()), inOther);
    return ok;
}

void connectAndRead(TestWindow& w, const QString& reply)
{
    w->cmdConnect_Click();
    w->cmdReadFocus_Click();
    w.port->pendingInput = reply;
    w->replyTimer_Tick();
}
} // namespace

class StalePositionMarkerTest : public QObject {
    Q_OBJECT
private slots:
    void staleAfter_data()
    {
        QTest::addColumn<int>("pollTime");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("zero never polls") << 0 << 1000;
        QTest::newRow("negative") << -500 << 1000;
        QTest::newRow("short poll: a second") << 100 << 1000;
        QTest::newRow("just under a second") << 333 << 1000;
        QTest::newRow("three polls") << 400 << 1200;
        QTest::newRow("default") << 1000 << 3000;
        QTest::newRow("longest") << 32767 << 98301;
    }
    void staleAfter()
    {
        QFETCH(int, pollTime);
        QFETCH(int, milliseconds);
        QCOMPARE(StaleAfterMs(int16_t(pollTime)), milliseconds);
    }

    void lastReadText_data()
    {
        QTest::addColumn<QDateTime>("lastRead");
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<QString>("text");
        const QDateTime evening(QDate(2026, 3, 7), QTime(21, 14, 5, 900));
        QTest::newRow("twelve seconds") << evening << 12 << "Last read 21:14:05, 12 s ago";
        QTest::newRow("just now") << evening << 0 << "Last read 21:14:05, 0 s ago";
        QTest::newRow("clock set back") << evening << -30 << "Last read 21:14:05, 0 s ago";
        QTest::newRow("over midnight")
            << QDateTime(QDate(2026, 3, 7), QTime(23, 59, 58)) << 5 << "Last read 23:59:58, 5 s ago";
        QTest::newRow("morning, two digits")
            << QDateTime(QDate(2026, 3, 8), QTime(4, 2, 9)) << 3600 << "Last read 04:02:09, 3600 s ago";
    }
    void lastReadText()
    {
        QFETCH(QDateTime, lastRead);
        QFETCH(int, secondsLater);
        QFETCH(QString, text);
        QCOMPARE(LastReadText(lastRead, lastRead.addSecs(secondsLater)), text);
    }

    // Single readings whose reply tick finds no position leave the old one dimmed.
    void singleReadingWithoutAPosition_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("nothing") << "";
        QTest::newRow("no CR") << "12.3";
        QTest::newRow("echoed query") << "?\r13.5\r";
        QTest::newRow("not a number") << "ERR\r";
    }
    void singleReadingWithoutAPosition()
    {
        QFETCH(QString, reply);
        TestWindow w;
        w->show();
        w->tabs->setCurrentIndex(kRunTab);
        connectAndRead(w, QStringLiteral("12.5\r"));
        QVERIFY(!w->stalePositionMarker().isStale());
        QVERIFY(drawnIn(w->txtFocusPosition, textColor(), dimmedColor()));
        QCOMPARE(w->txtFocusPosition->toolTip(), QString());

        w->cmdReadFocus_Click();
        w.port->pendingInput = reply;
        w->replyTimer_Tick();
        QVERIFY(w->stalePositionMarker().isStale());
        // The text stays as the reading made it; only its colour says it is old.
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("12.50000"));
        QVERIFY(drawnIn(w->txtFocusPosition, dimmedColor(), textColor()));
        QVERIFY(w->stalePositionMarker().toolTipText().startsWith(QStringLiteral("Last read ")));
        QVERIFY(w->stalePositionMarker().toolTipText().endsWith(QStringLiteral(" s ago")));

        // The next position brings the normal colour back.
        w->cmdReadFocus_Click();
        w.port->pendingInput = QStringLiteral("12.75\r");
        w->replyTimer_Tick();
        QVERIFY(!w->stalePositionMarker().isStale());
        QCOMPARE(w->stalePositionMarker().toolTipText(), QString());
        QVERIFY(drawnIn(w->txtFocusPosition, textColor(), dimmedColor()));
    }

    void toolTipTellsTheAgeWhenAskedFor()
    {
        TestWindow w;
        w->show();
        w->tabs->setCurrentIndex(kRunTab);
        connectAndRead(w, QStringLiteral("12.5\r"));
        const QString readAt = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        w->cmdReadFocus_Click();
        w->replyTimer_Tick(); // nothing came
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w->txtFocusPosition->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w->txtFocusPosition, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        // The clock may have turned a second between the reading and the line above.
        QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Last read ")), qPrintable(QToolTip::text()));
        QVERIFY2(QToolTip::text().contains(QStringLiteral(" s ago")), qPrintable(QToolTip::text()));
        QVERIFY(QToolTip::text().contains(readAt) ||
                QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) != readAt);
    }

    // Grey by day, dim red at night, switched while the window is shown.
    void dimmedInEitherScheme()
    {
        TestWindow w;
        w->show();
        w->tabs->setCurrentIndex(kRunTab);
        connectAndRead(w, QStringLiteral("12.5\r"));
        w->cmdReadFocus_Click();
        w->replyTimer_Tick();
        QVERIFY(w->stalePositionMarker().isStale());
        const QColor dayDimmed = dimmedColor();
        QVERIFY(drawnIn(w->txtFocusPosition, dayDimmed, textColor()));

        QVERIFY(w->nightColorsAvailable());
        w->chkNightVision->click();
        QVERIFY(dimmedColor() != dayDimmed);
        QVERIFY(dimmedColor().red() > dimmedColor().green());
        // The new scheme reaches the widgets through the event loop.
        QTRY_VERIFY(drawnIn(w->txtFocusPosition, dimmedColor(), textColor()));
        QVERIFY(pixelsOf(w->txtFocusPosition, dayDimmed) * 20 < pixelsOf(w->txtFocusPosition, dimmedColor()));

        w->chkNightVision->click();
        QTRY_VERIFY(drawnIn(w->txtFocusPosition, dayDimmed, textColor()));

        w->chkNightVision->click();
        w->cmdReadFocus_Click();
        w.port->pendingInput = QStringLiteral("12.5\r");
        w->replyTimer_Tick();
        QTRY_VERIFY(drawnIn(w->txtFocusPosition, textColor(), dimmedColor()));
        w->chkNightVision->click();
    }

    // Continuous reading: no position for three poll times and at least a
    // second; every position parsed starts the wait again.
    void continuousReadingWaitsThreePollTimes()
    {
        TestWindow w;
        w->cmdConnect_Click();
        w->txtPollTime->setText(QStringLiteral("400"));
        w->cmdContinuous_Click();
        QVERIFY(w->stalePositionMarker().isExpecting());
        w.port->pendingInput = QStringLiteral("3.5\r");
        w->replyTimer_Tick();
        QElapsedTimer sinceReading;
        sinceReading.start();
        // Replies without a position do not dim the number at once.
        w->pollTimer_Tick();
        w.port->pendingInput = QStringLiteral("ERR\r");
        w->replyTimer_Tick();
        QVERIFY(!w->stalePositionMarker().isStale());
        QTRY_VERIFY_WITH_TIMEOUT(w->stalePositionMarker().isStale(), 20000);
        QVERIFY2(sinceReading.elapsed() >= 1200, qPrintable(QString::number(sinceReading.elapsed())));
        QCOMPARE(w->txtFocusPosition->text(), UserNumber("3.50000"));

        w.port->pendingInput = QStringLiteral("3.75\r");
        w->replyTimer_Tick();
        QVERIFY(!w->stalePositionMarker().isStale());
        QVERIFY(w->stalePositionMarker().isExpecting());
        QVERIFY(w->stalePositionMarker().isWaiting());
        // Stopping expects nothing more: no timer runs while idle.
        w->cmdContinuous_Click();
        QVERIFY(!w->stalePositionMarker().isExpecting());
        QVERIFY(!w->stalePositionMarker().isWaiting());
        w->cmdContinuous_Click();
        w->cmdReadFocus_Click(); // ends continuous reading too
        QVERIFY(!w->stalePositionMarker().isExpecting());
    }
};

QTEST_MAIN(StalePositionMarkerTest)
#include "test_stale_marker.moc"
