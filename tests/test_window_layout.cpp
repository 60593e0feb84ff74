// The window's final form: every control's place, caption, font role, tab
// index and tab page, the keyboard order, the spinner and the logo.
#include "support/TestWindow.h"

#include "widgets/PictureBox.h"
#include "widgets/TabControl.h"
#include "widgets/UpDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {
// Turns twips, 1440 to the inch, into pixels at the primary screen's logical resolution. At 96 dpi
// a pixel is 15 twips, so 4110 gives 274 and 295 gives 19.67, rounded to 20. It asks the screen,
// so it needs a running QGuiApplication; that is why the table below keeps twips.
int px(int twips)
{
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

// Run and Setup double as the indexes given to tabs->page(). Window is no index, so a row with
// that page must have an empty parent.
enum Page { Window = -1, Run = 0, Setup = 1 };

struct Expected {
    const char* name;
    const char* parent; // the frame it sits in, or "" for the tab page or window
    Page page;
    const char* caption;
    // Twips, measured from the frame when parent names one, otherwise from the corner of the tab
    // control or the window. In fraPort, cboPort's 120, 240 is 8, 16 pixels at 96 dpi.
    int left, top, width, height, tabIndex;
    const char* font; // "window", "small", "position", or "" where the layout gives none
};

// Names are Qt object names, looked up with findChild. The rows hold the tab indexes 1 to 27 once
// each; 0 belongs to the logo, which is checked apart. A new row also changes the total of 28
// checked after the loop.
const Expected kControls[] = {
    {"tabs", "", Window, "", 0, 0, 4095, 5415, 1, "window"},
    {"fraPort", "", Setup, "Serial Port", 240, 480, 1695, 735, 6, "small"},
    {"cboPort", "fraPort", Setup, "", 120, 240, 1455, 315, 7, "small"},
    {"fraPollTime", "", Setup, "Poll Time (mS)", 2040, 480, 1815, 735, 8, "small"},
    {"updPollTime", "fraPollTime", Setup, "", 1440, 240, 240, 420, 9, ""},
    {"txtPollTime", "fraPollTime", Setup, "1000", 120, 240, 1335, 420, 10, "window"},
    {"cmdConnect", "", Setup, "Connect", 360, 1320, 1455, 375, 11, "small"},
    {"lblStat", "", Setup, "Status:", 120, 1800, 3855, 375, 12, "small"},
    {"chkNightVision", "", Setup, "Night Vision", 2040, 1320, 1815, 375, 27, "window"},
    {"fraFocusPos", "", Run, "Focus Position", 120, 360, 3855, 1575, 2, "window"},
    {"txtFocusPosition", "fraFocusPos", Run, "", 120, 360, 3615, 1050, 3, "position"},
    {"cmdReadFocus", "", Run, "Read Focus Position", 120, 2040, 1815, 375, 4, "small"},
    {"cmdContinuous", "", Run, "Read Continuously", 120, 2520, 1815, 375, 5, "small"},
    {"chkOffset", "", Run, "Display Offset", 2160, 2040, 1815, 375, 14, "window"},
    {"cmdZero", "", Run, "Set Zero", 2160, 2520, 1815, 375, 13, "small"},
    {"cmdSet(0)", "", Run, "Set", 120, 3000, 420, 420, 17, "small"},
    {"txtSetpoint(0)", "", Run, "Setpoint 1", 720, 3000, 1215, 420, 15, "window"},
    {"txtNote(0)", "", Run, "Note 1", 2160, 3000, 1815, 420, 16, "window"},
    {"cmdSet(1)", "", Run, "Set", 120, 3600, 420, 420, 18, "small"},
    {"txtSetpoint(1)", "", Run, "Setpoint 2", 720, 3600, 1215, 420, 20, "window"},
    {"txtNote(1)", "", Run, "Note 2", 2160, 3600, 1815, 420, 22, "window"},
    {"cmdSet(2)", "", Run, "Set", 120, 4200, 420, 420, 19, "small"},
    {"txtSetpoint(2)", "", Run, "Setpoint 3", 720, 4200, 1215, 420, 21, "window"},
    {"txtNote(2)", "", Run, "Note 3", 2160, 4200, 1815, 420, 23, "window"},
    {"cmdSet(3)", "", Run, "Set", 120, 4800, 420, 420, 24, "small"},
    {"txtSetpoint(3)", "", Run, "Setpoint 4", 720, 4800, 1215, 420, 25, "window"},
    {"txtNote(3)", "", Run, "Note 4", 2160, 4800, 1815, 420, 26, "window"},
};

// Checks the base classes, so QAbstractButton covers push buttons and check boxes alike. Combo
// box, spinner and tab control match none and give a null string, which compares equal to the
// empty caption in their rows.
QString captionOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}
} // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void window()
    {
        TestWindow::Options options;
        options.load = false; // the controls as created, before start-up fills them
        TestWindow w(std::move(options));
        QCOMPARE(w->windowTitle(), QStringLiteral("Zelmar Digital Focus Readout"));
        // At 96 dpi this is 274 x 425 pixels.
        QCOMPARE(w->size(), QSize(px(4110), px(6375)));
        QCOMPARE(w->minimumSize(), w->maximumSize()); // cannot be resized
        const Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // QFontInfo tells the family really in use, while font() only repeats the one asked for. A
        // machine without the font therefore fails here.
        QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(w->font().pointSizeF(), 12.0);
        QVERIFY(w->windowIcon().availableSizes().contains(QSize(16, 16)));
        QVERIFY(w->windowIcon().availableSizes().contains(QSize(32, 32)));
    }

    // Holds each row of kControls against the live window. A failed check returns from the whole
    // function, so rows after the first wrong one are not looked at.
    void everyControlInItsPlace()
    {
        TestWindow::Options options;
        options.load = false;
        TestWindow w(std::move(options));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        TabControl* tabs = w->tabs;
        // A set, so that an index used twice leaves the final count short.
        QSet<int> tabIndexes;
        for (const Expected& e : kControls) {
            const QString name = QString::fromLatin1(e.name);
            auto* control = w->findChild<QWidget*>(name);
            // Names the missing control in the failure message, and returns before the null
            // pointer is used.
            QVERIFY2(control, e.name);
            QCOMPARE(captionOf(control), QString::fromLatin1(e.caption));
            // A control without the property reads as 0, which no row expects.
            QCOMPARE(control->property("TabIndex").toInt(), e.tabIndex);
            tabIndexes.insert(e.tabIndex);

            // Where it sits: a frame, a tab page or the window itself.
            QRect place = control->geometry();
            // In a frame the geometry already counts from the frame, so nothing is added; only the
            // frame itself must sit directly on the page.
            if (*e.parent) {
                QCOMPARE(control->parentWidget()->objectName(), QString::fromLatin1(e.parent));
                QCOMPARE(control->parentWidget()->parentWidget(), tabs->page(e.page));
            } else if (e.page != Window) {
                QCOMPARE(control->parentWidget(), tabs->page(e.page));
                // The page starts below the strip. With a page 20 pixels down, cmdConnect's
                // expected 88 (1320 twips at 96 dpi) is 68 in the page's own coordinates.
                place.translate(tabs->page(e.page)->pos()); // measured from the tab control, strip included
            } else {
                QCOMPARE(control->parentWidget(), w.window.get());
            }
            // Position and size are rounded separately, so a right edge is px(left) + px(width),
            // which can differ by a pixel from px(left + width).
            QCOMPARE(place, QRect(px(e.left), px(e.top), px(e.width), px(e.height)));

            const QString role = QString::fromLatin1(e.font);
            const QFontInfo font(control->font());
            // A row with an empty role, such as updPollTime, passes through this chain without a
            // font check.
            if (role == "small") {
                QCOMPARE(control->font().pointSizeF(), 8.25);
                QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
            } else if (role == "window") {
                QCOMPARE(control->font().pointSizeF(), 12.0);
                QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
            } else if (role == "position") {
                QCOMPARE(control->font().pointSizeF(), 42.0);
                QVERIFY(control->font().bold());
                QCOMPARE(font.family(), QStringLiteral("Liberation Sans Narrow"));
            }
        }
        // The strip is about 295 twips, and the two tabs share it in halves.
        QCOMPARE(tabs->stripHeight(), px(295));
        QCOMPARE(tabs->tabBar()->tabText(0), QStringLiteral("Run"));
        QCOMPARE(tabs->tabBar()->tabText(1), QStringLiteral("Setup"));
        // One pixel of difference is allowed, since an odd width has no equal halves.
        QVERIFY(std::abs(tabs->tabBar()->tabRect(0).width() - tabs->tabBar()->tabRect(1).width()) <= 1);
        // At 96 dpi the control is 273 wide, so each half must reach at least 134: 134 * 2 = 268,
        // against 273 - 6 = 267.
        QVERIFY(tabs->tabBar()->tabRect(0).width() * 2 >= tabs->width() - 6);
        // The logo: 151 x 44 in a 2-pixel border, centred across the window.
        QCOMPARE(w->picLogo->picture().size(), QSize(151, 44));
        // The logo's size is in pixels and does not grow with the resolution as the twips do: 151
        // + 2 * 2 = 155 and 44 + 2 * 2 = 48.
        QCOMPARE(w->picLogo->size(), QSize(155, 48));
        QCOMPARE(w->picLogo->y(), px(5520));
        // Both halves are whole-number divisions. In a window of 274 the middle is 137 and half
        // the logo is 77, so x may be 59, 60 or 61.
        QVERIFY(std::abs(w->picLogo->x() + w->picLogo->width() / 2 - w->width() / 2) <= 1);
        QCOMPARE(w->picLogo->property("TabIndex").toInt(), 0);
        tabIndexes.insert(0);
        QCOMPARE(tabIndexes.size(), 28); // 0 to 27, each once
    }

    // Checks what the table has no column for, again on controls that start-up has not touched.
    void specialProperties()
    {
        TestWindow::Options options;
        options.load = false;
        TestWindow w(std::move(options));
        QCOMPARE(w->cboPort->count(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(w->cboPort->itemText(i), QStringLiteral("COM %1").arg(i + 1));
        QVERIFY(!w->cboPort->isEditable());
        QCOMPARE(w->cboPort->currentIndex(), -1); // nothing selected until start-up
        // The list's background is the desktop's title-bar text colour, and follows it.
        QCOMPARE(w->cboPort->palette().color(QPalette::Button),
                 QApplication::palette().color(QPalette::HighlightedText));
        for (QLineEdit* box : w->txtSetpoint)
            QVERIFY(box->isReadOnly());
        for (QLineEdit* box : w->txtNote)
            QVERIFY(!box->isReadOnly());
        QVERIFY(!w->txtPollTime->isReadOnly());
        QVERIFY(!w->txtFocusPosition->isReadOnly());
        // The mask leaves the vertical alignment bits out of the comparison.
        QCOMPARE(w->txtFocusPosition->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QCOMPARE(w->txtFocusPosition->text(), QString());
        // The window opens on Setup, which the tests below rely on.
        QCOMPARE(w->tabs->currentIndex(), 1);
    }

    void typingIntoTheBoxes()
    {
        TestWindow w;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        // The boxes are on Run, which is not the page open at the start.
        w->tabs->setCurrentIndex(0);
        QTest::keyClicks(w->txtSetpoint[0], QStringLiteral("99"));
        // A read-only line edit drops the keys, so the caption it was created with is still there.
        QCOMPARE(w->txtSetpoint[0]->text(), QStringLiteral("Setpoint 1"));
        // Without this the typed keys would join the text already in the box.
        w->txtNote[0]->clear();
        QTest::keyClicks(w->txtNote[0], QStringLiteral("M42"));
        QCOMPARE(w->txtNote[0]->text(), QStringLiteral("M42"));
        QTest::keyClicks(w->txtFocusPosition, QStringLiteral("7"));
        QCOMPARE(w->txtFocusPosition->text(), QStringLiteral("7"));
    }

    // The first three checks need Setup to be open without a click. After that the tabs are
    // changed by mouse at the middle of each tab, so the strip's own click handling is covered
    // too.
    void tabsShowOnlyTheirOwnControls()
    {
        TestWindow w;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QVERIFY(w->cmdConnect->isVisible());
        QVERIFY(!w->cmdReadFocus->isVisible());
        QVERIFY(!w->txtFocusPosition->isVisible());
        QTest::mouseClick(w->tabs->tabBar(), Qt::LeftButton, {}, w->tabs->tabBar()->tabRect(0).center());
        QVERIFY(w->cmdReadFocus->isVisible());
        QVERIFY(w->txtSetpoint[3]->isVisible());
        QVERIFY(!w->cmdConnect->isVisible());
        QTest::mouseClick(w->tabs->tabBar(), Qt::LeftButton, {}, w->tabs->tabBar()->tabRect(1).center());
        QVERIFY(!w->cmdReadFocus->isVisible());
    }

    // Qt Test feeds these rows to keyboardOrder() by the matching name. Each order follows the
    // TabIndex values in kControls: Setup goes 7, 9, 10, 11, 27. The frames and the status label
    // have indexes as well but are no stops.
    void keyboardOrder_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("Setup") << 1
                               << QStringList{"cboPort", "updPollTime", "txtPollTime", "cmdConnect",
                                              "chkNightVision"};
        QTest::newRow("Run") << 0 << QStringList{"txtFocusPosition", "cmdReadFocus",   "cmdContinuous",
                                                 "cmdZero",          "chkOffset",      "txtSetpoint(0)",
                                                 "txtNote(0)",       "cmdSet(0)",      "cmdSet(1)",
                                                 "cmdSet(2)",        "txtSetpoint(1)", "txtSetpoint(2)",
                                                 "txtNote(1)",       "txtNote(2)",     "cmdSet(3)",
                                                 "txtSetpoint(3)",   "txtNote(3)"};
    }
    void keyboardOrder()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, order);
        TestWindow w;
        // Tab passes over disabled widgets, so without this cmdReadFocus and cmdContinuous would
        // be missing from the Run order.
        w->cmdConnect_Click(); // enables the reading buttons
        w->show();
        QApplication::setActiveWindow(w.window.get());
        // Until the window is active there may be no focus widget, and the loop below uses it
        // without a null check.
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w->tabs->setCurrentIndex(tab);
        // Starting on the tab bar makes the first Tab land on the first control of the page.
        w->tabs->tabBar()->setFocus();
        QStringList visited;
        // One press more than there are controls: on Setup five presses visit the controls and the
        // sixth returns to the tab bar.
        for (int i = 0; i < order.size() + 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget()->objectName());
        }
        // The hidden tab's controls are skipped, and the order comes round to the tabs.
        QCOMPARE(visited.mid(0, order.size()), order);
        QCOMPARE(QApplication::focusWidget(), w->tabs->tabBar());
    }

    void pollTimeSpinner()
    {
        TestWindow w;
        QCOMPARE(w->updPollTime->value(), 1000); // start-up gave it the stored 1000
        // The lower end of the range, so that one click up must give 210: the step is 10.
        QVERIFY(w->updPollTime->setValue(200));
        QTest::mouseClick(w->updPollTime->upButton(), Qt::LeftButton);
        QCOMPARE(w->txtPollTime->text(), QStringLiteral("210"));
        QCOMPARE(w->state().PollTime, int16_t(210));
        // From 210 a hundred steps would reach 1210; stepping stops at the upper end instead.
        for (int i = 0; i < 100; ++i)
            w->updPollTime->stepUp();
        QCOMPARE(w->updPollTime->value(), 1000);
        QCOMPARE(w->state().PollTime, int16_t(1000));
        // A hundred steps down from 1000 would reach 0, but 200 is the floor.
        for (int i = 0; i < 100; ++i)
            w->updPollTime->stepDown();
        QCOMPARE(w->updPollTime->value(), 200);
        // Outside its range from code: refused, the value stays.
        QVERIFY(!w->updPollTime->setValue(150));
        QVERIFY(!w->updPollTime->setValue(1010));
        QCOMPARE(w->updPollTime->value(), 200);
        // It does not limit what the user types.
        w->txtPollTime->setText(QStringLiteral("50"));
        // The state follows the text box, so 50 is stored although the spinner cannot go below
        // 200.
        QCOMPARE(w->state().PollTime, int16_t(50));
        // It covers the right border of its box.
        QCOMPARE(w->updPollTime->geometry().left(), w->txtPollTime->geometry().right());
    }

    // A stored 100 is below the spinner's range. Text box and state take it all the same, while
    // the spinner keeps the value it was created with.
    void spinnerOutOfRangeAtStartup()
    {
        TestWindow::Options options;
        options.settings = {{"PollTime", "100"}};
        TestWindow w(std::move(options));
        QCOMPARE(w->updPollTime->value(), 200); // refused, as created
        QCOMPARE(w->txtPollTime->text(), QStringLiteral("100"));
        QCOMPARE(w->state().PollTime, int16_t(100));
    }
};

// Creates the QApplication before a test runs, which px() depends on. The moc include has to
// follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
