// The night colour scheme through the real library, loaded by the real loader.
#include "support/NightPixels.h"
#include "support/TestWindow.h"

#include "display/BackColor.h"
#include "night/LoadedNightColorLibrary.h"
#include "widgets/ControlValues.h"
#include "widgets/MessageBox.h"
#include "widgets/TabControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace {
// Both palette checks below walk all three groups, so a scheme that leaves, say, the disabled
// controls in desktop colours fails.
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Compares the colours role by role and prints the first pair that differs, because a failing
// QVERIFY shows only the expression and not which role was off.
bool samePalette(const QPalette& a, const QPalette& b)
{
    for (QPalette::ColorGroup group : kGroups) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (a.color(group, r) != b.color(group, r)) {
                qWarning() << "differs" << group << r << a.color(group, r) << b.color(group, r);
                return false;
            }
        }
    }
    return true;
}

// Night means that no role in any group has green or blue in it: (120, 0, 0) and plain black pass,
// (120, 1, 0) fails.
bool isNightPalette(const QPalette& palette)
{
    for (QPalette::ColorGroup group : kGroups) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QColor c = palette.color(group, static_cast<QPalette::ColorRole>(role));
            if (c.green() != 0 || c.blue() != 0) {
                qWarning() << "not night" << group << role << c;
                return false;
            }
        }
    }
    // The loop alone would accept a bright red window, as (200, 0, 0) has no green or blue; the
    // background must be black as well.
    return palette.color(QPalette::Window) == QColor(0, 0, 0);
}

// Counts the calls and the array it is handed, for what the real library cannot show.
class RecordingNightLibrary : public NightColorLibrary {
public:
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return {}; }
    void GetNumberOfSystemColors(int32_t& count) override
    {
        calls << "GetNumberOfSystemColors";
        // Unlike the 257 elements the test expects, so an array sized from this answer would be
        // noticed.
        count = 5;
    }
    // Size and contents are noted before the write, since the 42 would make allZero false. An
    // empty array also counts as all zero, which is why savedSize is checked separately.
    void SaveSystemColors(std::vector<int32_t>& colors) override
    {
        calls << "SaveSystemColors";
        savedSize = static_cast<int>(colors.size());
        allZero = std::all_of(colors.begin(), colors.end(), [](int32_t v) { return v == 0; });
        // Marks the last of 257 elements. The mark has to come back in RestoreSystemColors, which
        // shows that the saved array is the one handed over.
        colors[256] = 42;
    }
    void RestoreSystemColors(std::vector<int32_t>& colors) override
    {
        // The marker becomes part of the recorded call, so one string comparison covers both the
        // call and its array; at() throws if the array is too short.
        calls << QStringLiteral("RestoreSystemColors:%1").arg(colors.at(256));
    }
    void SetNightColors() override { calls << "SetNightColors"; }

    QStringList calls;
    int savedSize = 0;
    bool allZero = false;
};
} // namespace

// The application palette outlives each test window, so the tests share it: it is noted once
// before the first window and put back after every test.
class NightVisionTest : public QObject {
    Q_OBJECT
    QPalette m_desktop;

private slots:
    void initTestCase() { m_desktop = QApplication::palette(); }
    // Runs after every test function and data row, failed ones included, so night colours left by
    // an early return do not reach the next test.
    void cleanup() { QApplication::setPalette(m_desktop); }

    void boxSwitchesBetweenNightAndTheStartUpColours()
    {
        TestWindow w;
        QVERIFY(w->nightColorsAvailable());
        // Indexes 0 to 256, the same size that the recording library is handed.
        QCOMPARE(w->state().SavedColors.size(), size_t(257));
        QVERIFY(samePalette(QApplication::palette(), m_desktop));
        w->chkNightVision->click();
        QVERIFY(isNightPalette(QApplication::palette()));
        // Retries while events are processed, so the controls may take up the palette a little
        // later than the application does.
        QTRY_VERIFY(isNightPalette(w->txtNote[0]->palette())); // the controls follow
        w->chkNightVision->click();
        QVERIFY(samePalette(QApplication::palette(), m_desktop));
        // Leaves the box ticked, so that closing has night colours to undo and a "1" to store.
        w->chkNightVision->click();
        QVERIFY(isNightPalette(QApplication::palette()));
        w->close();
        QVERIFY(samePalette(QApplication::palette(), m_desktop));
        QCOMPARE(w.storedSetting("NightVision"), QStringLiteral("1"));
    }

    void storedNightVisionShowsTheWindowInTheNightScheme()
    {
        TestWindow::Options options;
        options.settings = {{"NightVision", "1"}};
        TestWindow w(std::move(options));
        QCOMPARE(CheckBoxValue(w->chkNightVision), 1);
        // Checked ahead of show(), so that the window cannot first appear in desktop colours.
        QVERIFY(isNightPalette(QApplication::palette())); // before the first show
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QVERIFY(isNightPalette(w->palette()));
        w->close();
        QVERIFY(samePalette(QApplication::palette(), m_desktop));
    }

    // The stored 2 is the box's third state. Code that took every non-zero value as ticked would
    // turn the night scheme on here and fail the palette check.
    void grayedRestoresWithNoVisibleChange()
    {
        TestWindow::Options options;
        options.settings = {{"NightVision", "2"}};
        TestWindow w(std::move(options));
        QCOMPARE(CheckBoxValue(w->chkNightVision), 2);
        QVERIFY(samePalette(QApplication::palette(), m_desktop));
    }

    void coloursChangedByOtherMeansAreUndone()
    {
        // The window must exist before the palette is changed: the colours it goes back to are
        // those of its start, not the blue in force when the box is clicked.
        TestWindow w;
        QPalette other = m_desktop;
        other.setColor(QPalette::Window, Qt::blue);
        QApplication::setPalette(other);
        w->chkNightVision->click();
        w->chkNightVision->click();
        QVERIFY(samePalette(QApplication::palette(), m_desktop));
        // The box is unticked by now, so this part shows that closing restores the colours even
        // when night vision is off.
        QApplication::setPalette(other);
        w->close();
        QVERIFY(samePalette(QApplication::palette(), m_desktop));
    }

    void callsAndTheArrayHandedToTheLibrary()
    {
        auto library = std::make_unique<RecordingNightLibrary>();
        // Ownership moves through options into the window; this pointer is for reading the record
        // while w is alive.
        RecordingNightLibrary* calls = library.get();
        TestWindow::Options options;
        options.nightColors = std::move(library);
        options.settings = {{"NightVision", "1"}};
        TestWindow w(std::move(options));
        // Saved before any setting is read; 257 elements whatever the library reports.
        QCOMPARE(calls->calls,
                 (QStringList{"GetNumberOfSystemColors", "SaveSystemColors", "SetNightColors"}));
        QCOMPARE(calls->savedSize, 257);
        QVERIFY(calls->allZero);
        w->close();
        QCOMPARE(calls->calls.last(), QStringLiteral("RestoreSystemColors:42"));
    }

    void unusableLibraries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QCoreApplication::applicationDirPath() + "/../nowhere/libnitevision.so"
                                 << "missing";
        // The reason has to name the function that could not be found.
        QTest::newRow("without SetNightColors")
            << QCoreApplication::applicationDirPath() + "/../test-libs/libincomplete_nitevision.so"
            << "SetNightColors";
        // The test program itself exists, so this path gets past a check for a missing file and
        // fails at loading instead.
        QTest::newRow("not a library") << QCoreApplication::applicationFilePath() << "could not be loaded";
        // A bare name would be looked up on the search path: never done.
        QTest::newRow("bare name") << "libnitevision.so"
                                   << "full path";
    }
    void unusableLibraries()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        // Queried here because the pointer is empty once the library has moved into options.
        auto library = std::make_unique<LoadedNightColorLibrary>(path);
        QVERIFY(!library->isAvailable());
        QVERIFY2(library->unavailableReason().contains(reason), qPrintable(library->unavailableReason()));

        TestWindow::Options options;
        options.nightColors = std::move(library);
        options.settings = {{"NightVision", "1"}};
        TestWindow w(std::move(options));
        QVERIFY(!w->chkNightVision->isEnabled());
        QVERIFY(w->chkNightVision->toolTip().contains(QStringLiteral("not available")));
        // The disabled box still shows the stored tick, and closing writes it back, so the choice
        // survives a run without the library.
        QCOMPARE(CheckBoxValue(w->chkNightVision), 1);
        QVERIFY(samePalette(QApplication::palette(), m_desktop));
        w->close();
        QCOMPARE(w.storedSetting("NightVision"), QStringLiteral("1")); // written back unchanged
    }

    void realLibraryIsFoundBesideTheProgram()
    {
        LoadedNightColorLibrary library;
        QVERIFY2(library.isAvailable(), qPrintable(library.unavailableReason()));
        QVERIFY(QDir::isAbsolutePath(LoadedNightColorLibrary::defaultPath()));
    }

    void nightSchemeLightsNothingButDimRed()
    {
        TestWindow::Options options;
        options.settings = {{"NightVision", "1"}, {"Setpoint1", "1"}, {"Setpoint2", "2"}};
        TestWindow w(std::move(options));
        w->cmdConnect_Click();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QCOMPARE(brightNonRedPixels(w->grab().toImage()), 0);

        // Run tab, with both fixed setpoint colours showing.
        w->tabs->setCurrentIndex(0);
        SetBackColor(w->txtSetpoint[0], kSetpointGreen);
        SetBackColor(w->txtSetpoint[1], kSetpointYellow);
        w->txtFocusPosition->setText(QStringLiteral("12.34500"));
        // A control's geometry is relative to its parent, so the page position is added to get
        // places in the picture: a box at (10, 20) on a page at (4, 30) lies at (14, 50).
        const QList<QRect> setpoints = {w->txtSetpoint[0]->geometry().translated(w->tabs->page(0)->pos()),
                                        w->txtSetpoint[1]->geometry().translated(w->tabs->page(0)->pos())};
        const QImage run = w->grab().toImage();
        QCOMPARE(brightNonRedPixels(run, setpoints), 0);
        // The count above leaves out the two setpoint rectangles; finding the green here shows
        // that the first one really covers its box.
        QCOMPARE(run.pixelColor(setpoints[0].center()), QColor(0, 255, 0));

        auto box = MakeMessageBox(w.window.get(), QStringLiteral("Port not available"));
        QCOMPARE(box->windowTitle(), QStringLiteral("ZelmarFocus"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 1);
        QVERIFY(box->button(QMessageBox::Ok)->icon().isNull());
        // show() returns at once, where exec() would block before the picture could be taken.
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(brightNonRedPixels(box->grab().toImage()), 0);
    }
};

QTEST_MAIN(NightVisionTest)
#include "test_night_vision.moc"
