// Keyboard and screen-reader use: every control a screen reader reaches has a
// name of its own, while the captions on screen stay as the layout gives them;
// Ctrl+Tab and Ctrl+Shift+Tab switch the tabs from wherever the keyboard is.
#include "support/TestWindow.h"

#include "core/SetpointCount.h"
#include "widgets/TabControl.h"
#include "widgets/UpDown.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

QString accessibleName(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QString();
}

// Every control of the layout that takes the keyboard (the tab control through
// its tabs), and the spinner's arrows, which a screen reader reaches by exploring.
QList<QWidget*> reachableControls(ZelmarFocus& window)
{
    QList<QWidget*> controls{window.tabs->tabBar(), window.updPollTime->upButton(),
                             window.updPollTime->downButton()};
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->property("TabIndex").isValid() && control != window.tabs &&
            control->focusPolicy() != Qt::NoFocus)
            controls.append(control);
    }
    return controls;
}

// What labels the control for a screen reader: on Linux a drop-down list's name
// is its chosen entry, and its frame labels it.
QString labelOf(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    const auto labels = face ? face->relations(QAccessible::Label) : decltype(face->relations()){};
    return labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
}

} // namespace

class KeyboardAndScreenReadersTest : public QObject {
    Q_OBJECT
private slots:
    void namesTellTheControlsApart_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        const QList<QPair<const char*, const char*>> names = {
            {"txtPollTime", "Poll time"},
            {"updPollTime", "Poll time up/down"},
            {"cmdConnect", "Connect"},
            {"chkNightVision", "Night Vision"},
            {"txtFocusPosition", "Focus position"},
            {"cmdReadFocus", "Read Focus Position"},
            {"cmdContinuous", "Read Continuously"},
            {"chkOffset", "Display Offset"},
            {"cmdZero", "Set Zero"},
        };
        for (const auto& [control, name] : names)
            QTest::newRow(control) << control << name;
        for (int row = 0; row < kSetpointCount; ++row) {
            const QString index = QStringLiteral("(%1)").arg(row);
            const QString number = QString::number(row + 1);
            QTest::addRow("row %d set", row) << "cmdSet" + index << "Set setpoint " + number;
            QTest::addRow("row %d setpoint", row) << "txtSetpoint" + index << "Setpoint " + number;
            QTest::addRow("row %d note", row) << "txtNote" + index << "Note " + number;
        }
    }
    void namesTellTheControlsApart()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        TestWindow w;
        auto* widget = w->findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(accessibleName(widget), name);
    }

    void portListLabelledByItsFrame()
    {
        TestWindow w;
        QCOMPARE(labelOf(w->cboPort), QStringLiteral("Serial Port"));
        QCOMPARE(accessibleName(w->cboPort), QStringLiteral("COM 1"));
    }

    void namesAreUniqueAndCaptionsUnchanged()
    {
        TestWindow w;
        w->cmdSet[2]->click(); // a setpoint box now shows a number, not its name
        QStringList names;
        for (QWidget* control : reachableControls(*w)) {
            const QString name = accessibleName(control);
            QVERIFY2(!name.isEmpty(), qPrintable(control->objectName()));
            names.append(name.toLower());
        }
        QCOMPARE(names.size(), 25); // the tabs, 22 controls, the spinner's two arrows
        names.removeDuplicates();
        QCOMPARE(names.size(), 25);
        QCOMPARE(accessibleName(w->updPollTime->upButton()), QStringLiteral("Poll time up"));
        QCOMPARE(accessibleName(w->updPollTime->downButton()), QStringLiteral("Poll time down"));
        // What the user sees stays as it was.
        for (int row = 0; row < kSetpointCount; ++row) {
            QCOMPARE(w->cmdSet[row]->text(), QStringLiteral("Set"));
            QCOMPARE(w->txtNote[row]->text(), QStringLiteral("Note %1").arg(row + 1));
        }
        QCOMPARE(w->txtSetpoint[0]->text(), QStringLiteral("Setpoint 1"));
        QCOMPARE(w->cmdConnect->text(), QStringLiteral("Connect"));
        // A caption that changes with the state is what the reader hears.
        w->cmdConnect_Click();
        QCOMPARE(accessibleName(w->cmdConnect), QStringLiteral("Disconnect"));
    }

    void controlKeysSwitchTheTabs_data()
    {
        QTest::addColumn<QString>("start"); // the control that has the keyboard
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        for (const char* start :
             {"cboPort", "txtPollTime", "updPollTime", "chkNightVision", "txtFocusPosition", "txtNote(3)",
              "txtSetpoint(1)", "cmdSet(0)", "chkOffset", "tab bar"}) {
            QTest::addRow("%s, Ctrl+Tab", start) << start << int(Qt::Key_Tab) << ctrl;
            // X reports Ctrl+Shift+Tab as Backtab with both modifiers.
            QTest::addRow("%s, Ctrl+Shift+Tab", start) << start << int(Qt::Key_Backtab) << ctrlShift;
        }
    }
    void controlKeysSwitchTheTabs()
    {
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TestWindow w;
        w->cmdConnect_Click(); // enables the reading buttons
        w->show();
        QApplication::setActiveWindow(w.window.get());
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        QWidget* control = start == QStringLiteral("tab bar") ? static_cast<QWidget*>(w->tabs->tabBar())
                                                              : w->findChild<QWidget*>(start);
        QVERIFY(control);
        // Begin on the control's own tab; two tabs, so both ways go to the other one and back.
        const int home = control == w->tabs->tabBar() || control->parentWidget() == w->tabs->page(1) ||
                                 control->parentWidget()->parentWidget() == w->tabs->page(1)
                             ? 1
                             : 0;
        w->tabs->setCurrentIndex(home);
        control->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), control);

        QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->tabs->currentIndex(), 1 - home);
        // The keyboard stays in the window, on something shown.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(focus->isVisible());
        QCOMPARE(focus->window(), w.window.get());
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->tabs->currentIndex(), home);
        // The control's own text is untouched by the keys.
        if (auto* box = qobject_cast<QLineEdit*>(control)) QVERIFY(!box->text().contains(QLatin1Char('\t')));
    }

    void tabWithoutControlStillMovesTheKeyboard()
    {
        TestWindow w;
        w->show();
        QApplication::setActiveWindow(w.window.get());
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w->cboPort->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w->cboPort);
        QTest::keyClick(w->cboPort, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->updPollTime); // the keyboard order is unchanged
        QCOMPARE(w->tabs->currentIndex(), 1);
    }
};

QTEST_MAIN(KeyboardAndScreenReadersTest)
#include "test_keyboard_and_screen_readers.moc"
