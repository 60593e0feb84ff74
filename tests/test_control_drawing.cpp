// How the controls are drawn on a shown window: frame captions on the border
// line, tabs joined to their page, message boxes wide enough for their title,
// and the keyboard's focus mark on every control that takes it, by day and
// in the night scheme.
#include "support/TestWindow.h"

#include "widgets/MessageBox.h"
#include "widgets/TabControl.h"
#include "widgets/UpDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace {

constexpr int kRun = 0;
constexpr int kSetup = 1;

bool differs(const QColor& a, const QColor& b, int tolerance = 0)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) >
           tolerance;
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return count;
}

// A picture in the widgets' own pixels, also under a scale factor: every
// place the tests look at is measured in those.
QImage logical(const QPixmap& picture)
{
    return picture.toImage()
        .convertToFormat(QImage::Format_RGB32)
        .scaled(picture.deviceIndependentSize().toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The window shown, active, on the given tab, in the day or the night scheme.
bool showActive(ZelmarFocus& window, int tab, bool night)
{
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window)) return false;
    if (night) window.chkNightVision->click();
    window.tabs->setCurrentIndex(tab);
    QCoreApplication::processEvents(); // palette changes reach the widgets as posted events
    return true;
}

// A control's part of the window as the window draws it.
QImage pictureOf(ZelmarFocus& window, QWidget* control)
{
    const QImage whole = logical(window.grab());
    return whole.copy(QRect(control->mapTo(&window, QPoint(0, 0)), control->size()));
}

void addSchemes(const char* name)
{
    QTest::newRow(qPrintable(QStringLiteral("%1, day").arg(QLatin1String(name))))
        << QString::fromLatin1(name) << false;
    QTest::newRow(qPrintable(QStringLiteral("%1, night").arg(QLatin1String(name))))
        << QString::fromLatin1(name) << true;
}

} // namespace

class ControlDrawingTest : public QObject {
    Q_OBJECT
    QPalette m_desktop;

private slots:
    void initTestCase() { m_desktop = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_desktop); }

    // The caption stands on the frame's top border, the line through its middle,
    // and the frame's controls lie wholly inside the border.
    void frameCaptionOnTheBorder_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("night");
        for (const char* frame : {"fraPort", "fraPollTime", "fraFocusPos"})
            addSchemes(frame);
    }
    void frameCaptionOnTheBorder()
    {
        QFETCH(QString, frame);
        QFETCH(bool, night);
        TestWindow w;
        auto* box = w->findChild<QGroupBox*>(frame);
        QVERIFY(box);
        QVERIFY(showActive(*w, frame == QLatin1String("fraFocusPos") ? kRun : kSetup, night));
        const QImage image = pictureOf(*w, box);

        // Right of the caption, above the border, is the page; the first pixel down
        // that differs is the top border line, the last one the bottom line.
        const int column = image.width() - 4;
        const QColor page = image.pixelColor(column, 0);
        int top = 0;
        while (top < image.height() && !differs(image.pixelColor(column, top), page))
            ++top;
        int bottom = image.height() - 1;
        while (bottom > top && !differs(image.pixelColor(column, bottom), page))
            --bottom;
        QVERIFY2(top < image.height() / 2, qPrintable(QString::number(top)));

        // The caption's ink, in the caption's rows, left of the frame's middle.
        const int captionHeight = QFontMetrics(box->font()).height();
        int inkTop = -1, inkBottom = -1;
        for (int y = 0; y <= captionHeight; ++y) {
            for (int x = image.width() / 8; x < image.width() / 2; ++x) {
                if (!differs(image.pixelColor(x, y), page, 90)) continue;
                if (inkTop < 0) inkTop = y;
                inkBottom = y;
            }
        }
        QVERIFY2(inkTop >= 0, "no caption drawn");
        const double middle = (inkTop + inkBottom) / 2.0;
        qInfo("%s: caption ink rows %d to %d, border at %d to %d", qPrintable(frame), inkTop, inkBottom, top,
              bottom);
        QVERIFY2(std::abs(top - middle) <= 2.0,
                 qPrintable(QStringLiteral("border at %1, caption middle at %2").arg(top).arg(middle)));

        for (const QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(control->geometry().top() > top + 1 && control->geometry().bottom() < bottom - 1,
                     qPrintable(control->objectName()));
        }
    }

    // The tab in front is joined to its page, without a line between them; the
    // other tab is set back behind the page's top line; the page has a frame.
    void tabJoinedToItsPage_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("night");
        addSchemes("Run");
        addSchemes("Setup");
    }
    void tabJoinedToItsPage()
    {
        QFETCH(QString, tab);
        QFETCH(bool, night);
        TestWindow w;
        const int front = tab == QLatin1String("Run") ? kRun : kSetup;
        QVERIFY(showActive(*w, front, night));
        w->cboPort->setFocus(); // no focus mark on the tabs
        TabControl* tabs = w->tabs;
        const QImage image = pictureOf(*w, tabs);
        const int strip = tabs->stripHeight();
        const QColor page = image.pixelColor(image.width() - 5, strip + 6); // clear of every control

        // A column through each tab, clear of its caption and rounded corners.
        const auto columnThrough = [&](int index) { return tabs->tabBar()->tabRect(index).left() + 10; };
        const auto linesAcrossTheJoin = [&](int column) {
            int lines = 0;
            for (int y = strip - 4; y <= strip + 4; ++y)
                lines += differs(image.pixelColor(column, y), page, 6) ? 1 : 0;
            return lines;
        };
        QCOMPARE(linesAcrossTheJoin(columnThrough(front)), 0);
        QVERIFY(linesAcrossTheJoin(columnThrough(1 - front)) > 0);

        // The page frame: left, right and bottom edges.
        const int middle = strip + (image.height() - strip) / 2;
        QVERIFY(differs(image.pixelColor(0, middle), page, 6));
        QVERIFY(differs(image.pixelColor(image.width() - 1, middle), page, 6));
        QVERIFY(differs(image.pixelColor(image.width() / 2, image.height() - 1), page, 6));
    }

    // Window managers shorten a title that does not fit between the title bar's
    // icon and buttons; the box leaves room for all of it, and centres its text.
    void messageBoxFitsItsTitle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not available") << QStringLiteral("Port not available");
        QTest::newRow("disconnected") << QStringLiteral("Port is disconnected");
        QTest::newRow("short") << QStringLiteral("OK");
    }
    void messageBoxFitsItsTitle()
    {
        QFETCH(QString, text);
        auto box = MakeMessageBox(nullptr, text);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCoreApplication::processEvents();

        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        const QFontMetrics title(titleFont);
        // The title, the icon and three buttons, each a square twice the line height.
        const int titleBar = title.horizontalAdvance(box->windowTitle()) + 4 * 2 * title.height();
        qInfo("box %d px wide, title bar needs %d", box->width(), titleBar);
        QVERIFY2(box->width() >= titleBar, qPrintable(QString::number(box->width())));

        // The text's ink is as far from the left edge as from the right.
        const QImage image = logical(box->grab());
        const QColor background = image.pixelColor(1, 1);
        const int textRows = box->button(QMessageBox::Ok)->mapTo(box.get(), QPoint(0, 0)).y();
        int left = image.width(), right = -1;
        for (int y = 0; y < textRows; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!differs(image.pixelColor(x, y), background, 90)) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        QVERIFY(right > left);
        const int rightMargin = image.width() - 1 - right;
        QVERIFY2(std::abs(left - rightMargin) <= 2,
                 qPrintable(QStringLiteral("margins %1 and %2").arg(left).arg(rightMargin)));
    }

    // Every control that takes the keyboard shows the style's focus mark while it
    // has it: its picture with the keyboard differs from its picture without.
    void focusMarkOnEveryControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("night");
        for (const char* control :
             {"cboPort", "updPollTime", "txtPollTime", "cmdConnect", "chkNightVision", "txtFocusPosition",
              "cmdReadFocus", "cmdZero", "chkOffset", "txtSetpoint(0)", "txtNote(0)", "cmdSet(0)"})
            addSchemes(control);
    }
    void focusMarkOnEveryControl()
    {
        QFETCH(QString, control);
        QFETCH(bool, night);
        TestWindow w;
        w->cmdConnect_Click(); // enables the reading buttons
        auto* target = w->findChild<QWidget*>(control);
        QVERIFY(target);
        const int tab = w->tabs->page(kRun)->isAncestorOf(target) ? kRun : kSetup;
        QVERIFY(showActive(*w, tab, night));
        if (night) QVERIFY(w->nightColorsAvailable());

        // With the Tab key from the tab strip, as a keyboard user gets there.
        w->tabs->tabBar()->setFocus();
        for (int i = 0; i < 30 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        // The control as it draws itself, so that no neighbour's own mark counts.
        const QImage focused = target->grab().toImage();
        QTest::keyClick(target, Qt::Key_Backtab);
        QVERIFY(!target->hasFocus());
        const QImage unfocused = target->grab().toImage();
        QVERIFY(differingPixels(focused, unfocused) > 0);
    }

    // At start the keyboard is on the first control of the keyboard order, the
    // tab strip, and its mark shows before any key has been pressed.
    void focusShownAtStart_data()
    {
        QTest::addColumn<bool>("night");
        QTest::newRow("day") << false;
        QTest::newRow("night") << true;
    }
    void focusShownAtStart()
    {
        QFETCH(bool, night);
        TestWindow::Options options;
        if (night) options.settings = {{"NightVision", "1"}};
        TestWindow w(std::move(options));
        w->show();
        QApplication::setActiveWindow(w.window.get());
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        QCOMPARE(w->tabs->currentIndex(), kSetup);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tabs->tabBar()));
        const QImage marked = pictureOf(*w, w->tabs->tabBar());
        w->cboPort->setFocus();
        QVERIFY(differingPixels(marked, pictureOf(*w, w->tabs->tabBar())) > 0);
        // The keyboard order goes on from there as before.
        w->tabs->tabBar()->setFocus();
        QTest::keyClick(w->tabs->tabBar(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->cboPort));
    }
};

QTEST_MAIN(ControlDrawingTest)
#include "test_control_drawing.moc"
