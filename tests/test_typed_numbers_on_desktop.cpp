// Numbers the user types into the shown window follow the user's own format,
// digit groups included, while the unit's replies keep taking the point.
#include "support/UserNumbers.h"
#include "support/WindowOnDesktop.h"

#include "widgets/TabControl.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
constexpr int kRun = 0;
constexpr int kSetup = 1;

// A number text in the user's format: '.' stands for their decimal separator
// and ',' for their group separator.
QString UserTyped(const char* text)
{
    QString typed;
    for (const char c : QByteArray(text)) {
        if (c == '.')
            typed += QLocale().decimalPoint();
        else if (c == ',')
            typed += QLocale().groupSeparator();
        else
            typed += QLatin1Char(c);
    }
    return typed;
}

// Selects the whole box with the mouse and keys, as a user does, and types over it.
void typeOver(QLineEdit* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}
} // namespace

class TypedNumbersOnDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void pollTimeTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("pollTime");
        QTest::newRow("a thousand, grouped") << UserTyped("1,000") << 1000;
        QTest::newRow("two thousand five hundred, grouped") << UserTyped("2,500") << 2500;
        QTest::newRow("ungrouped") << UserTyped("250") << 250;
        QTest::newRow("with decimals, halves to even") << UserTyped("2.5") << 2;
        QTest::newRow("grouped with decimals") << UserTyped("1,000.5") << 1000;
        // A group of two digits is no number the format writes: the poll time
        // typed before it ("1") stays.
        QTest::newRow("a short group") << UserTyped("1,00") << 1;
    }
    void pollTimeTyped()
    {
        QFETCH(QString, typed);
        QFETCH(int, pollTime);
        WindowOnDesktop b;
        QVERIFY(b.unit.isValid());
        QVERIFY(b.showActive());
        b.click(b->cmdConnect);
        QVERIFY(b->state().Connected);
        typeOver(b->txtPollTime, typed);
        QCOMPARE(b->txtPollTime->text(), typed);
        QCOMPARE(b->state().PollTime, int16_t(pollTime));

        // The poll timer takes it at the start of continuous reading; the unit's
        // replies, with their point, are read as before.
        b.clickTab(kRun);
        b.click(b->cmdContinuous);
        QCOMPARE(b->pollTimer.interval(), pollTime);
        QVERIFY(b->pollTimer.isEnabled());
        b.click(b->cmdContinuous); // stop
        b.click(b->cmdReadFocus);
        QTRY_COMPARE_WITH_TIMEOUT(b->txtFocusPosition->text(), UserNumber("12.34500"), kDesktopTimeout);
        QCOMPARE(b->state().FocusPosition, 12.345F);

        b.clickTab(kSetup);
        b->close();
        QCOMPARE(b.storedSetting(QStringLiteral("PollTime")), QString::number(pollTime));
    }
};

QTEST_MAIN(TypedNumbersOnDesktopTest)
#include "test_typed_numbers_on_desktop.moc"
