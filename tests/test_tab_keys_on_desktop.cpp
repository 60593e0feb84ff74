// Ctrl+Tab and Ctrl+Shift+Tab on the shown window, connected to the simulated
// unit: the keyboard lands on the tab strip whichever control had it, so a
// Space that follows presses nothing and the zero mark stays.
#include "support/UserNumbers.h"
#include "support/WindowOnDesktop.h"

#include "widgets/TabControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace {
constexpr int kRun = 0;
constexpr int kSetup = 1;

void ctrlTab(bool backwards)
{
    QWidget* focus = QApplication::focusWidget();
    // X reports Ctrl+Shift+Tab as Backtab with both modifiers.
    if (backwards)
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    else
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
}

// Connected, a reading shown on the Run tab, as at the telescope.
bool connectAndRead(WindowOnDesktop& b)
{
    if (!b.showActive()) return false;
    b.click(b->cmdConnect);
    if (!b->state().Connected) return false;
    b.clickTab(kRun);
    b.click(b->cmdReadFocus);
    return QTest::qWaitFor([&] { return b->txtFocusPosition->text() == UserNumber("12.34500"); },
                           kDesktopTimeout);
}
} // namespace

class TabKeysOnDesktopTest : public QObject {
    Q_OBJECT
private slots:
    // The way the fault was met: Read, Ctrl+Tab, Tab to the port list, Ctrl+Tab, Space.
    void spaceAfterTheTabKeysLeavesTheZeroMark()
    {
        WindowOnDesktop b;
        QVERIFY(b.unit.isValid());
        QVERIFY(connectAndRead(b));
        QCOMPARE(QApplication::focusWidget(), b->cmdReadFocus);

        ctrlTab(false);
        QCOMPARE(b->tabs->currentIndex(), kSetup);
        QCOMPARE(QApplication::focusWidget(), b->tabs->tabBar());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), b->cboPort);
        ctrlTab(false);
        QCOMPARE(b->tabs->currentIndex(), kRun);
        QCOMPARE(QApplication::focusWidget(), b->tabs->tabBar());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(b->state().ZeroOffset, 0.0F);
        b->close();
        QCOMPARE(b.storedSetting(QStringLiteral("Offset")), QStringLiteral("0"));
    }

    void keyboardLandsOnTheTabStrip_data()
    {
        QTest::addColumn<QString>("start"); // the control that has the keyboard
        QTest::addColumn<bool>("backwards");
        for (const char* start :
             {"cboPort", "updPollTime", "txtPollTime", "cmdConnect", "chkNightVision", "txtFocusPosition",
              "cmdReadFocus", "cmdContinuous", "chkOffset", "cmdZero", "cmdSet(0)", "txtSetpoint(1)",
              "txtNote(2)", "cmdSet(3)", "txtNote(3)", "tab bar"}) {
            QTest::addRow("%s, Ctrl+Tab", start) << start << false;
            QTest::addRow("%s, Ctrl+Shift+Tab", start) << start << true;
        }
    }
    void keyboardLandsOnTheTabStrip()
    {
        QFETCH(QString, start);
        QFETCH(bool, backwards);
        WindowOnDesktop b;
        QVERIFY(connectAndRead(b));
        QTabBar* bar = b->tabs->tabBar();
        QWidget* control =
            start == QLatin1String("tab bar") ? static_cast<QWidget*>(bar) : b->findChild<QWidget*>(start);
        QVERIFY(control);
        const int home = control == bar || b->tabs->page(kSetup)->isAncestorOf(control) ? kSetup : kRun;
        b.clickTab(home);
        control->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), control, kDesktopTimeout);

        const float zero = b->state().ZeroOffset;
        for (int round = 0; round < 2; ++round) {
            ctrlTab(backwards);
            QCOMPARE(b->tabs->currentIndex(), round == 0 ? 1 - home : home);
            QCOMPARE(QApplication::focusWidget(), bar);
            QVERIFY(bar->hasFocus());
            QTest::keyClick(bar, Qt::Key_Space); // presses nothing
        }
        QCOMPARE(b->state().ZeroOffset, zero);
        QVERIFY(b->state().Connected);
        QVERIFY(!b->state().ContinuousMode);
    }
};

QTEST_MAIN(TabKeysOnDesktopTest)
#include "test_tab_keys_on_desktop.moc"
