// A user whose decimal separator is the comma: settings and display follow it,
// the focuser's replies keep their point.
#include "support/TestWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

class RegionalNumbersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void replyWithAPointIsReadForACommaUser()
    {
        TestWindow w;
        w->cmdConnect_Click();
        w->cmdReadFocus_Click();
        w.port->pendingInput = QStringLiteral("12.345\r");
        w->Timer1_Timer();
        QCOMPARE(w->state().FocusPosition, 12.345F);
        QCOMPARE(w->txtFocusPosition->text(), QStringLiteral("12,34500"));
        // The user's own separator is taken from the unit too.
        w->cmdReadFocus_Click();
        w.port->pendingInput = QStringLiteral("-1,5\r");
        w->Timer1_Timer();
        QCOMPARE(w->state().FocusPosition, -1.5F);
    }

    void settingsAndPollTimeKeepTheUsersSeparator()
    {
        TestWindow::Options options;
        options.settings = {{"Offset", "1,5"}, {"Setpoint1", "2,25000"}, {"PollTime", "2,5"}};
        TestWindow w(std::move(options));
        QCOMPARE(w->state().ZeroOffset, 1.5F);
        QCOMPARE(w->state().SetpointValue[0], 2.25F);
        QCOMPARE(w->state().PollTime, int16_t(2));
        w->txtPollTime->setText(QStringLiteral("3,5"));
        QCOMPARE(w->state().PollTime, int16_t(4));
        w->state().FocusPosition = 2.25F;
        w->cmdZero_Click();
        w->close();
        QCOMPARE(w.storedSetting("Offset"), QStringLiteral("2,25"));
        QCOMPARE(w.storedSetting("Setpoint1"), QStringLiteral("2,25000"));
    }
};

QTEST_MAIN(RegionalNumbersTest)
#include "test_regional_numbers.moc"
