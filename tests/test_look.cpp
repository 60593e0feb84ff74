// The window's colours as the user sees them: pixels of a shown window while
// the night scheme is switched on and off, and the port list in light, dark
// and night palettes.
#include "support/DrawnText.h"
#include "support/NightPixels.h"
#include "support/TestWindow.h"

#include "widgets/Contrast.h"
#include "widgets/TabControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>

namespace {

// Positions of the two pages in the window's tab control. They also end up in the picture names,
// so "day-1.png" shows the Setup tab.
constexpr int kRun = 0;
constexpr int kSetup = 1;

// Where a picture of each step is kept when ZELMAR_SHOTS names a folder.
void keep(const QImage& image, const QString& name)
{
    // An unset variable reads as an empty string, so an ordinary run writes no pictures. The
    // result of save() is not looked at: pictures are for the eye, and no test depends on them.
    const QString folder = qEnvironmentVariable("ZELMAR_SHOTS");
    if (!folder.isEmpty()) image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// An exact count without tolerance: 0 means that the two pictures are equal pixel for pixel.
int differingPixels(const QImage& a, const QImage& b)
{
    // Pictures of different sizes give one more than the pixels of the first, a count the loop
    // below cannot reach: 100 x 50 against another size gives 5001, never 0.
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    // One format for both, since a widget grab and a screen grab may store their pixels
    // differently. RGB32 has no transparency, so only the colours are compared.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if (x.pixel(col, row) != y.pixel(col, row)) ++count;
        }
    }
    return count;
}

// The tab is chosen before the window is shown, so the first exposed picture already has it in
// front. False means the window was not exposed within the default timeout; callers must check it
// before they take pictures.
bool showOn(ZelmarFocus& window, int tab)
{
    window.tabs->setCurrentIndex(tab);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// The window as the widgets draw it now.
QImage rendered(ZelmarFocus& window)
{
    QCoreApplication::processEvents(); // palette changes reach the widgets as posted events
    // grab() makes the widgets paint themselves anew, so this picture has the right colours even
    // where the screen missed a repaint. That is why the tests look at onScreen() as well.
    return window.grab().toImage();
}

// The window as the screen shows it: only what was repainted there.
QImage onScreen(ZelmarFocus& window)
{
    // The screen trails behind the widgets, so callers poll this picture instead of comparing it
    // once.
    return window.screen()->grabWindow(window.winId()).toImage();
}

// As the user does it: "Setup" to the front, the box, then back to the tab.
void clickNightVision(ZelmarFocus& window, int tab)
{
    // A click toggles, so a second call undoes the first. The tab under test must come back to the
    // front, or the next picture would show Setup instead.
    window.tabs->setCurrentIndex(kSetup);
    window.chkNightVision->click();
    window.tabs->setCurrentIndex(tab);
}

// A dark desktop theme, as qt6ct's "darker" scheme gives it.
QPalette darkPalette()
{
    QPalette dark;
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } scheme[] = {
        {QPalette::Window, QColor(0x2e, 0x2f, 0x30)},
        {QPalette::WindowText, Qt::white},
        {QPalette::Base, QColor(0x3d, 0x3d, 0x3d)},
        {QPalette::AlternateBase, QColor(0x5c, 0x5b, 0x5a)},
        {QPalette::Text, Qt::white},
        {QPalette::Button, QColor(0x42, 0x42, 0x45)},
        {QPalette::ButtonText, Qt::white},
        {QPalette::BrightText, Qt::white},
        {QPalette::Light, QColor(0x97, 0x97, 0x97)},
        {QPalette::Midlight, QColor(0x5e, 0x5c, 0x5b)},
        {QPalette::Mid, QColor(0x4a, 0x49, 0x47)},
        {QPalette::Dark, QColor(0x30, 0x2f, 0x2e)},
        {QPalette::Shadow, QColor(0x22, 0x20, 0x20)},
        {QPalette::Highlight, QColor(0x12, 0x60, 0x8a)},
        {QPalette::HighlightedText, Qt::white},
        {QPalette::Link, QColor(0x09, 0x86, 0xd3)},
        {QPalette::ToolTipBase, QColor(0x3f, 0x3f, 0x36)},
        {QPalette::ToolTipText, Qt::white},
    };
    // Without a colour group, setColor() sets the active, inactive and disabled colours alike.
    for (const auto& entry : scheme)
        dark.setColor(entry.role, entry.color);
    return dark;
}

// Compares each channel by itself, limits included: with a tolerance of 32, a red of 190 matches
// 158 to 222. Transparency is ignored.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The part of the closed list where the chosen entry's text is drawn.
QRect textArea(QComboBox* box)
{
    // The style works out the rectangle from this option alone, so it needs the list's size and
    // state, and whether it can be edited. The result is in the list's own coordinates.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.currentText = box->currentText();
    option.subControls = QStyle::SC_All;
    return box->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
        .adjusted(2, 2, -2, -2);
}

} // namespace

// Checks colours at three levels: the contrast functions by table, the palettes of the port list,
// and the pixels of a shown window. Each window test makes its own window, so none inherits
// another's night state; the application's palette is the one thing they share, saved once and put
// back after each row. The switching tests compare what the widgets draw first and the screen
// second, which tells a wrong colour from a missed repaint.
class LookTest : public QObject {
    Q_OBJECT
    QPalette m_desktop;

private slots:
    void initTestCase() { m_desktop = QApplication::palette(); }
    // Runs after every row, failed ones too, so a dark palette set by one test does not reach the
    // next.
    void cleanup() { QApplication::setPalette(m_desktop); }

    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("white on white") << QColor(Qt::white) << QColor(Qt::white) << 1.0;
        QTest::newRow("grey 118 on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
        // Red carries 0.2126 of white's luminance: (0.2126 + 0.05) / (0 + 0.05) = 5.25. Even the
        // brightest red on black is only just above 4.5.
        QTest::newRow("pure red on black") << QColor(255, 0, 0) << QColor(Qt::black) << 5.25;
        // Below 4.5, which is why the dim red row of readableTextColor_data expects a brighter
        // red: 235 gives 4.53, while 234 stays just under 4.5.
        QTest::newRow("night text on black") << QColor(190, 0, 0) << QColor(Qt::black) << 3.19;
    }
    void contrastRatio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected ratios are rounded to two decimals, so they can be compared only to within
        // 0.01.
        QVERIFY2(std::abs(ContrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(ContrastRatio(a, b))));
    }

    // The rows follow the order of the choice: the first candidate that reads is taken unchanged,
    // and only when none does is a colour adjusted.
    void readableTextColor_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QList<QColor>>("candidates");
        QTest::addColumn<QColor>("expected");
        const QColor white(Qt::white), black(Qt::black);
        QTest::newRow("first reads") << white << QList<QColor>{black, QColor(0, 0, 255)} << black;
        QTest::newRow("second reads")
            << white << QList<QColor>{white, QColor(0x12, 0x60, 0x8a)} << QColor(0x12, 0x60, 0x8a);
        // Made darker in its own hue just far enough; one step less would not read.
        QTest::newRow("blue darkened on white")
            << white << QList<QColor>{white, QColor(48, 140, 198)} << QColor(43, 124, 176);
        // 118 is the lightest grey that reads on white: it gives 4.54, and 119 gives 4.48.
        QTest::newRow("grey darkened on white") << white << QList<QColor>{white} << QColor(118, 118, 118);
        // The night scheme: red stays red, only brighter.
        QTest::newRow("dim red brightened on black")
            << black << QList<QColor>{QColor(190, 0, 0), QColor(90, 0, 0)} << QColor(235, 0, 0);
        // Black has no hue to keep, so the result is a grey: 117 gives 4.56 on black, 116 only
        // 4.49.
        QTest::newRow("black on black turns light grey")
            << black << QList<QColor>{black} << QColor(117, 117, 117);
        // Blue carries just 0.0722 of white's luminance, so even full blue on black reaches only
        // 2.44. Brightening alone cannot do it; red and green have to rise together to 94.
        QTest::newRow("full blue needs white mixed in")
            << black << QList<QColor>{QColor(0, 0, 80)} << QColor(94, 94, 255);
        // An empty list is allowed and still gives a readable colour.
        QTest::newRow("no candidates") << white << QList<QColor>{} << black;
    }
    void readableTextColor()
    {
        QFETCH(QColor, background);
        QFETCH(QList<QColor>, candidates);
        QFETCH(QColor, expected);
        const QColor text = ReadableTextColor(background, candidates);
        QCOMPARE(text, expected);
        // Checked apart from the exact colour, so an expected value edited in the table cannot let
        // an unreadable one through.
        QVERIFY(ContrastRatio(text, background) >= kReadableContrast);
    }

    void readableOnEveryGrey()
    {
        // A readable colour exists for every grey: its ratios to black and to white multiply to
        // 21, so the larger is at least 4.58. The middle greys leave little room, with 118 at 4.54
        // to white and 4.62 to black. The background as its own candidate starts at 1:1 and so
        // forces an adjustment at every level.
        for (int level = 0; level <= 255; ++level) {
            const QColor background(level, level, level);
            for (const QColor& candidate : {QColor(Qt::white), QColor(Qt::black), background})
                QVERIFY(ContrastRatio(ReadableTextColor(background, {candidate}), background) >=
                        kReadableContrast);
        }
    }

    void tabsFillTheStripInHalves()
    {
        TestWindow w;
        QVERIFY(showOn(*w, kSetup));
        const QTabBar* bar = w->tabs->tabBar();
        QCOMPARE(bar->geometry(), QRect(0, 0, w->tabs->width(), w->tabs->stripHeight()));
        QCOMPARE(bar->tabRect(0).left(), 0);
        // QRect::right() is the last column inside: a tab 100 wide at 0 ends at 99, and the next
        // starts at 100, with neither gap nor overlap.
        QCOMPARE(bar->tabRect(1).left(), bar->tabRect(0).right() + 1);
        QCOMPARE(bar->tabRect(0).width() + bar->tabRect(1).width(), w->tabs->width());
        // An odd width cannot be halved: 301 becomes 150 and 151.
        QVERIFY(std::abs(bar->tabRect(0).width() - bar->tabRect(1).width()) <= 1);
        QCOMPARE(bar->tabRect(0).height(), w->tabs->stripHeight());
        QCOMPARE(bar->tabRect(1).height(), w->tabs->stripHeight());
    }

    void nightVisionSwitchedWhileShown_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("Run") << kRun;
        QTest::newRow("Setup") << kSetup;
    }
    void nightVisionSwitchedWhileShown()
    {
        QFETCH(int, tab);
        TestWindow w;
        QVERIFY(w->nightColorsAvailable());
        QVERIFY(showOn(*w, tab));
        const QImage day = rendered(*w);
        // Settles the first painting, and shows that a widget grab and a screen grab agree to the
        // pixel here; the later comparisons rest on that.
        QTRY_COMPARE_WITH_TIMEOUT(differingPixels(onScreen(*w), day), 0, 10000);
        keep(onScreen(*w), QStringLiteral("day-%1").arg(tab));
        // Each round is compared with the same first day picture, so a small change left by one
        // switch cannot pass as the new normal.
        for (int round = 1; round <= 3; ++round) {
            clickNightVision(*w, tab);
            QCOMPARE(brightNonRedPixels(rendered(*w)), 0);
            QTRY_COMPARE_WITH_TIMEOUT(brightNonRedPixels(onScreen(*w)), 0, 10000);
            keep(onScreen(*w), QStringLiteral("night-%1-%2").arg(tab).arg(round));
            clickNightVision(*w, tab);
            QCOMPARE(differingPixels(rendered(*w), day), 0);
            QTRY_COMPARE_WITH_TIMEOUT(differingPixels(onScreen(*w), day), 0, 10000);
            keep(onScreen(*w), QStringLiteral("back-%1-%2").arg(tab).arg(round));
        }
    }

    // Same rows, one per tab; Qt Test finds a data function by its name, so this one is needed to
    // pass them on.
    void storedNightVisionCleared_data() { nightVisionSwitchedWhileShown_data(); }
    void storedNightVisionCleared()
    {
        QFETCH(int, tab);
        // The window under test starts at night and has no day picture of its own, so one comes
        // from a window that was never switched. It is closed before the other opens.
        QImage day;
        {
            TestWindow reference;
            QVERIFY(showOn(*reference, tab));
            day = rendered(*reference);
            reference->close();
        }
        TestWindow::Options options;
        options.settings = {{"NightVision", "1"}};
        TestWindow w(std::move(options));
        QVERIFY(showOn(*w, tab));
        QCOMPARE(brightNonRedPixels(rendered(*w)), 0);
        QTRY_COMPARE_WITH_TIMEOUT(brightNonRedPixels(onScreen(*w)), 0, 10000);
        // Starting from night, the first click of a round brings the day and the second the night,
        // the reverse of the test above.
        for (int round = 1; round <= 2; ++round) {
            clickNightVision(*w, tab);
            QCOMPARE(differingPixels(rendered(*w), day), 0);
            QTRY_COMPARE_WITH_TIMEOUT(differingPixels(onScreen(*w), day), 0, 10000);
            keep(onScreen(*w), QStringLiteral("stored-back-%1-%2").arg(tab).arg(round));
            clickNightVision(*w, tab);
            QCOMPARE(brightNonRedPixels(rendered(*w)), 0);
            QTRY_COMPARE_WITH_TIMEOUT(brightNonRedPixels(onScreen(*w)), 0, 10000);
        }
    }

    void portListReadable_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
        QTest::newRow("night") << "night";
    }
    void portListReadable()
    {
        QFETCH(QString, scheme);
        // Set before the window is made, so it starts in the dark scheme. Text and HighlightedText
        // are both white in it, so the desktop's text colour on the list's background would be
        // 1:1.
        if (scheme == QLatin1String("dark")) QApplication::setPalette(darkPalette());
        TestWindow w;
        QVERIFY(showOn(*w, kSetup));
        if (scheme == QLatin1String("night")) w->chkNightVision->click();
        QCoreApplication::processEvents(); // palette changes reach the widgets as posted events
        // Read after the switch and its events, so that the expected colours belong to the scheme
        // now in force.
        const QPalette desktop = QApplication::palette();
        QComboBox* list = w->cboPort;
        QCOMPARE(list->currentText(), QStringLiteral("COM 1"));

        // The background stays the desktop's highlighted-text colour.
        QCOMPARE(list->palette().color(QPalette::Button), desktop.color(QPalette::HighlightedText));
        // With Button and Base both equal to the same colour, the loop below may measure every
        // text role against Base alone.
        QCOMPARE(list->palette().color(QPalette::Base), desktop.color(QPalette::HighlightedText));
        for (QPalette::ColorRole text : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
            QVERIFY2(ContrastRatio(list->palette().color(text), list->palette().color(QPalette::Base)) >=
                         kReadableContrast,
                     qPrintable(QVariant::fromValue(text).toString()));
        }
        // The open list draws with its view's palette, which the list gets when
        // it is first opened.
        list->showPopup();
        // Copied while the list is open; the copy stays valid for the checks after it closes.
        const QPalette open = list->view()->palette();
        list->hidePopup();
        QVERIFY(ContrastRatio(open.color(QPalette::Text), open.color(QPalette::Base)) >= kReadableContrast);
        QCOMPARE(open.color(QPalette::Base), list->palette().color(QPalette::Base));

        // On the pixels, the closed list draws with exactly those colours; the
        // small font's antialiasing only softens the strongest text pixel a little.
        const QImage image = list->grab().toImage();
        keep(w->grab().toImage(), QStringLiteral("port-list-%1").arg(scheme));
        // Measured on the grab of the list alone, because textArea() counts from the list's corner
        // and not the window's.
        const DrawnText drawn = MeasureDrawnText(image, textArea(list));
        const QColor text = list->palette().color(QPalette::ButtonText);
        qInfo("%s: text %s on %s (%.2f:1), drawn %s on %s (%.2f:1)", qPrintable(scheme),
              qPrintable(text.name()), qPrintable(list->palette().color(QPalette::Button).name()),
              ContrastRatio(text, list->palette().color(QPalette::Button)), qPrintable(drawn.text.name()),
              qPrintable(drawn.background.name()), ContrastRatio(drawn.text, drawn.background));
        // The ground is a plain fill, so it gets a tighter tolerance than the thin strokes of the
        // text: 8 per channel against 32.
        QVERIFY2(near(drawn.background, list->palette().color(QPalette::Button), 8),
                 qPrintable(drawn.background.name()));
        QVERIFY2(near(drawn.text, text, 32), qPrintable(drawn.text.name()));
        // The whole window again, after the list was opened and closed: that must leave no day
        // colour behind.
        if (scheme == QLatin1String("night")) QCOMPARE(brightNonRedPixels(w->grab().toImage()), 0);
    }

    // The list opened once in a light scheme, then the desktop turns dark.
    void openedPortListFollowsTheScheme()
    {
        TestWindow w;
        QVERIFY(showOn(*w, kSetup));
        QComboBox* list = w->cboPort;
        // Makes the list take its view's palette in the light scheme, so that there is an old one
        // to be replaced.
        list->showPopup();
        list->hidePopup();
        QApplication::setPalette(darkPalette());
        QCoreApplication::processEvents();
        const QPalette desktop = QApplication::palette();
        // The second opening is the one under test: its palette must come from the dark scheme,
        // not from the first opening.
        list->showPopup();
        const QPalette open = list->view()->palette();
        list->hidePopup();
        QCOMPARE(open.color(QPalette::Base), desktop.color(QPalette::HighlightedText));
        QVERIFY(ContrastRatio(open.color(QPalette::Text), open.color(QPalette::Base)) >= kReadableContrast);
    }
};

// These tests need widgets and a screen, so this main creates a full QApplication.
QTEST_MAIN(LookTest)
#include "test_look.moc"
