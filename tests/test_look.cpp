// The window's colours as the user sees them: pixels of a shown window while
// the night scheme is switched on and off.
#include "support/NightPixels.h"
#include "support/TestWindow.h"

#include "platform/TabControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QScreen>
#include <QTabBar>
#include <QTest>

namespace {

constexpr int kRun = 0;
constexpr int kSetup = 1;

// Where a picture of each step is kept when ZELMAR_SHOTS names a folder.
void keep(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZELMAR_SHOTS");
    if (!folder.isEmpty()) image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return a.width() * a.height() + 1;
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

bool showOn(ZelmarFocus& window, int tab)
{
    window.SSTab1->setCurrentIndex(tab);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// The window as the widgets draw it now.
QImage rendered(ZelmarFocus& window)
{
    QCoreApplication::processEvents(); // palette changes reach the widgets as posted events
    return window.grab().toImage();
}

// The window as the screen shows it: only what was repainted there.
QImage onScreen(ZelmarFocus& window)
{
    return window.screen()->grabWindow(window.winId()).toImage();
}

// As the user does it: "Setup" to the front, the box, then back to the tab.
void clickNightVision(ZelmarFocus& window, int tab)
{
    window.SSTab1->setCurrentIndex(kSetup);
    window.chkNightVision->click();
    window.SSTab1->setCurrentIndex(tab);
}

} // namespace

class LookTest : public QObject {
    Q_OBJECT
    QPalette m_desktop;

private slots:
    void initTestCase() { m_desktop = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_desktop); }

    void tabsFillTheStripInHalves()
    {
        TestWindow w;
        QVERIFY(showOn(*w, kSetup));
        const QTabBar* bar = w->SSTab1->tabBar();
        QCOMPARE(bar->geometry(), QRect(0, 0, w->SSTab1->width(), w->SSTab1->stripHeight()));
        QCOMPARE(bar->tabRect(0).left(), 0);
        QCOMPARE(bar->tabRect(1).left(), bar->tabRect(0).right() + 1);
        QCOMPARE(bar->tabRect(0).width() + bar->tabRect(1).width(), w->SSTab1->width());
        QVERIFY(std::abs(bar->tabRect(0).width() - bar->tabRect(1).width()) <= 1);
        QCOMPARE(bar->tabRect(0).height(), w->SSTab1->stripHeight());
        QCOMPARE(bar->tabRect(1).height(), w->SSTab1->stripHeight());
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
        QVERIFY(w->nightVisionAvailable());
        QVERIFY(showOn(*w, tab));
        const QImage day = rendered(*w);
        QTRY_COMPARE_WITH_TIMEOUT(differingPixels(onScreen(*w), day), 0, 10000);
        keep(onScreen(*w), QStringLiteral("day-%1").arg(tab));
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

    void storedNightVisionCleared_data() { nightVisionSwitchedWhileShown_data(); }
    void storedNightVisionCleared()
    {
        QFETCH(int, tab);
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
};

QTEST_MAIN(LookTest)
#include "test_look.moc"
