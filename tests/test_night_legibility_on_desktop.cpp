// The night scheme as the user reads it on the shown window: every enabled
// text, selected or not, stands out from what is behind it by at least 4.5:1
// on the pixels of the screen, on both tabs, in the open port list and in
// selected text; and a failed save at shut-down speaks in the night colours,
// the day colours coming back only after its box is dismissed.
#include "support/DrawnText.h"
#include "support/UserNumbers.h"
#include "support/WindowOnDesktop.h"

#include "widgets/Contrast.h"
#include "widgets/FittingLineEdit.h"
#include "widgets/Frame.h"
#include "widgets/TabControl.h"
#include "widgets/UpDown.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>

#include <algorithm>

namespace {
constexpr int kRun = 0;
constexpr int kSetup = 1;

// The settings of a user at the telescope: night vision on, two setpoints
// that the reading of the simulated unit (12.345) colours green and yellow.
QMap<QString, QString> nightSettings()
{
    return {
        {"NightVision", "1"}, {"Setpoint1", UserNumber("12.34500")}, {"Setpoint2", UserNumber("12.34600")}};
}

QImage onScreen(QWidget* window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where a picture of each step is kept when ZELMAR_SHOTS names a folder.
void keep(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZELMAR_SHOTS");
    if (!folder.isEmpty()) image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Where each control draws its text, in the window's coordinates: the text
// and the ground under it, without bevels, frames and check marks.
QRect textArea(QWidget* control)
{
    QRect area;
    if (auto* frame = qobject_cast<Frame*>(control)) {
        area = frame->captionRect();
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        option.subControls = QStyle::SC_All;
        area =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        area = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        area = button->rect().adjusted(4, 4, -4, -4);
    } else {
        area = control->contentsRect().adjusted(2, 2, -2, -2);
    }
    return QRect(control->mapTo(control->window(), area.topLeft()), area.size());
}

QString textOf(QWidget* control)
{
    if (auto* box = qobject_cast<QLineEdit*>(control)) return box->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* frame = qobject_cast<QGroupBox*>(control)) return frame->title();
    if (auto* list = qobject_cast<QComboBox*>(control)) return list->currentText();
    return {};
}

// The controls of the tab in front that show an enabled text.
QList<QWidget*> enabledTexts(ZelmarFocus& window)
{
    QList<QWidget*> controls;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->isVisible() && control->isEnabled() && !textOf(control).trimmed().isEmpty() &&
            control->property("TabIndex").isValid())
            controls.append(control);
    }
    return controls;
}

// The selected part of a box: the bounding box of its pixels in the highlight colour.
QRect selectionIn(const QImage& image, QWidget* box)
{
    // Inside the focus frame, which the style draws in the highlight colour too.
    const QRect area = textArea(box).adjusted(3, 3, -3, -3);
    const QRgb highlight = box->palette().color(QPalette::Highlight).rgb() | 0xFF000000U;
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) | 0xFF000000U) == highlight) found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

// Shown at night, connected, a reading made: the window as it stands at the telescope.
bool atTheTelescope(WindowOnDesktop& b)
{
    if (!b.showActive()) return false;
    b.click(b->cmdConnect);
    b.clickTab(kRun);
    b.click(b->cmdReadFocus);
    return QTest::qWaitFor([&] { return b->txtFocusPosition->text() == UserNumber("12.34500"); },
                           kDesktopTimeout);
}

// Waits until the screen shows the window as its widgets draw it now.
bool screenShowsWindow(ZelmarFocus& window)
{
    return QTest::qWaitFor(
        [&] {
            const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            return onScreen(&window) == drawn;
        },
        kDesktopTimeout);
}

// A dark desktop: light text on dark grey, a blue highlight.
QPalette darkPalette()
{
    QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// Every widget's font and the application's, with which of their parts were given.
struct FontsNow {
    QFont application;
    QHash<QWidget*, QFont> widgets;
};

FontsNow fontsNow()
{
    FontsNow fonts{QApplication::font(), {}};
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        fonts.widgets.insert(widget, widget->font());
    return fonts;
}

bool isNight(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text);
    return palette.color(QPalette::Window) == QColor(0, 0, 0) && text.green() == 0 && text.blue() == 0;
}
} // namespace

class NightLegibilityOnDesktopTest : public QObject {
    Q_OBJECT
    QPalette m_desktop;

private slots:
    void initTestCase() { m_desktop = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_desktop); }

    void everyEnabledText_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("byKeys"); // Ctrl+Tab leaves the keyboard on the tab strip
        QTest::newRow("Run") << kRun << false;
        QTest::newRow("Setup") << kSetup << false;
        QTest::newRow("Run by Ctrl+Tab") << kRun << true;
        QTest::newRow("Setup by Ctrl+Tab") << kSetup << true;
    }
    void everyEnabledText()
    {
        QFETCH(int, tab);
        QFETCH(bool, byKeys);
        WindowOnDesktop b({nightSettings(), {}, {}});
        QVERIFY(atTheTelescope(b));
        if (byKeys) {
            do {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            } while (b->tabs->currentIndex() != tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b->tabs->tabBar()));
        } else {
            b.clickTab(tab);
        }
        QVERIFY(b->tabs->page(kRun)->isVisible() == (tab == kRun));
        QVERIFY(screenShowsWindow(*b));
        const QImage shown = onScreen(b.window.get());
        keep(shown, QStringLiteral("night-tab-%1%2").arg(tab).arg(byKeys ? "-keys" : ""));
        // The setpoint boxes keep their green and yellow.
        if (tab == kRun) {
            QCOMPARE(MeasureDrawnText(shown, textArea(b->txtSetpoint[0])).background, QColor(0, 255, 0));
            QCOMPARE(MeasureDrawnText(shown, textArea(b->txtSetpoint[1])).background, QColor(255, 255, 0));
        }

        const QList<QWidget*> controls = enabledTexts(*b);
        QVERIFY(controls.size() >= (tab == kRun ? 14 : 7));
        for (QWidget* control : controls) {
            const DrawnText reading = MeasureDrawnText(shown, textArea(control));
            qInfo("%s", qPrintable(reading.said(control->objectName())));
            QVERIFY2(reading.ratio() >= kReadableContrast, qPrintable(reading.said(control->objectName())));
        }
        // The tab captions, the one in front and the other.
        QTabBar* bar = b->tabs->tabBar();
        for (int index = 0; index < bar->count(); ++index) {
            const QRect caption =
                bar->tabRect(index).adjusted(4, 4, -4, -4).translated(bar->mapTo(b.window.get(), QPoint()));
            const DrawnText reading = MeasureDrawnText(shown, caption);
            qInfo("%s", qPrintable(reading.said(bar->tabText(index))));
            // The tab in front with the keyboard: the style's focus mark, a
            // translucent fill, lies over its caption (full red dimmed to 230,
            // 4.2:1, where nothing draws the caption again on top).
            QVERIFY2(reading.ratio() >= 4.0, qPrintable(reading.said(bar->tabText(index))));
            QVERIFY2(reading.ratio() >= kReadableContrast, qPrintable(reading.said(bar->tabText(index))));
        }
    }

    // The open list draws its chosen entry in the highlight colours.
    void openPortList()
    {
        WindowOnDesktop b({nightSettings(), {}, {}});
        QVERIFY(b.showActive());
        QVERIFY(isNight(QApplication::palette()));
        QVERIFY(screenShowsWindow(*b));
        QComboBox* list = b->cboPort;
        list->setCurrentIndex(2);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
        QAbstractItemView* view = list->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window(), kDesktopTimeout));
        QCOMPARE(view->currentIndex().row(), 2);
        // The list as the screen shows it, once it shows what the list draws.
        QWidget* popup = view->window();
        const auto popupOnScreen = [&] { return onScreen(popup); };
        const bool drawn = QTest::qWaitFor(
            [&] { return popupOnScreen() == popup->grab().toImage().convertToFormat(QImage::Format_RGB32); },
            kDesktopTimeout);
        keep(b->screen()->grabWindow(0).toImage(), QStringLiteral("night-port-list-open"));
        QVERIFY(drawn);
        const QImage image = popupOnScreen();
        const auto inPopup = [&](int row) {
            const QRect entry = view->visualRect(list->model()->index(row, 0));
            return QRect(view->viewport()->mapTo(popup, entry.topLeft()), entry.size())
                .adjusted(2, 1, -2, -1);
        };
        const DrawnText chosen = MeasureDrawnText(image, inPopup(2));
        qInfo("%s", qPrintable(chosen.said(QStringLiteral("chosen entry"))));
        QCOMPARE(chosen.background, list->palette().color(QPalette::Highlight));
        QVERIFY2(chosen.ratio() >= 4.0, qPrintable(chosen.said(QStringLiteral("chosen entry"))));
        // The small font's thin strokes peak at a red of about 240, not 255.
        QVERIFY2(chosen.ratio() >= kReadableContrast,
                 qPrintable(chosen.said(QStringLiteral("chosen entry"))));
        // The other entries too, all at once: the small font's thin strokes
        // reach their full colour only here and there.
        QRect others;
        for (int row = 3; row < list->count(); ++row)
            others |= inPopup(row);
        const DrawnText plain = MeasureDrawnText(image, others);
        QVERIFY2(plain.ratio() >= kReadableContrast, qPrintable(plain.said(QStringLiteral("other entry"))));
        QTest::keyClick(view, Qt::Key_Escape);
    }

    // Selected text: the poll time as Tab reaches its box, a note selected with
    // the keys, the position and setpoints too.
    void selectedText_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("tab");
        QTest::newRow("poll time") << "txtPollTime" << kSetup;
        QTest::newRow("note") << "txtNote(0)" << kRun;
        QTest::newRow("position") << "txtFocusPosition" << kRun;
        QTest::newRow("green setpoint") << "txtSetpoint(0)" << kRun;
        QTest::newRow("plain setpoint") << "txtSetpoint(3)" << kRun;
    }
    void selectedText()
    {
        QFETCH(QString, box);
        QFETCH(int, tab);
        WindowOnDesktop b({nightSettings(), {}, {}});
        QVERIFY(atTheTelescope(b));
        b.clickTab(tab);
        auto* edit = b->findChild<QLineEdit*>(box);
        QVERIFY(edit);
        if (edit == b->txtPollTime) {
            // As the user gets there: Tab from the control before it.
            b->updPollTime->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(b->updPollTime),
                                      kDesktopTimeout);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), edit);
        } else {
            edit->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(edit),
                                      kDesktopTimeout);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        }
        QVERIFY(edit->hasSelectedText());
        QCOMPARE(edit->selectedText(), edit->text());

        const bool same = screenShowsWindow(*b);
        const QImage shown = onScreen(b.window.get());
        keep(shown, QStringLiteral("night-selected-%1").arg(edit->objectName()));
        if (!same)
            keep(b->grab().toImage(), QStringLiteral("night-selected-%1-drawn").arg(edit->objectName()));
        QVERIFY(same);
        const QRect selection = selectionIn(shown, edit);
        const DrawnText reading = MeasureDrawnText(shown, selection);
        qInfo("%s", qPrintable(reading.said(box)));
        QCOMPARE(reading.background, edit->palette().color(QPalette::Highlight));
        QVERIFY2(reading.ratio() >= kReadableContrast, qPrintable(reading.said(box)));
        // The band as bright as a red scheme allows under full red text: one
        // step brighter and the text would no longer read.
        const QColor brighter(reading.background.red() + 1, 0, 0);
        QVERIFY2(
            ContrastRatio(reading.text, brighter) < kReadableContrast,
            qPrintable(QStringLiteral("%1 on %2 still reads").arg(reading.text.name(), brighter.name())));
    }

    // Night vision on and off again: the day look comes back to the pixel, on a
    // light and on a dark desktop, and every font is again the one it was.
    void dayLookComesBack_data()
    {
        QTest::addColumn<bool>("darkDesktop");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("byKeys");
        for (const bool dark : {false, true}) {
            const char* desktop = dark ? "dark desktop" : "light desktop";
            QTest::addRow("%s, Run", desktop) << dark << kRun << false;
            QTest::addRow("%s, Setup", desktop) << dark << kSetup << false;
            QTest::addRow("%s, Setup by Ctrl+Tab", desktop) << dark << kSetup << true;
        }
    }
    void dayLookComesBack()
    {
        QFETCH(bool, darkDesktop);
        QFETCH(int, tab);
        QFETCH(bool, byKeys);
        if (darkDesktop) QApplication::setPalette(darkPalette());
        // A steady text cursor, so that two pictures of one look are equal.
        const int flashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        const auto restoreFlash = qScopeGuard([&] { QApplication::setCursorFlashTime(flashTime); });

        WindowOnDesktop b;
        QVERIFY(b.showActive());
        QVERIFY(!isNight(QApplication::palette()));
        // A number too wide for its box, drawn smaller to fit.
        auto* wide = qobject_cast<FittingLineEdit*>(b->txtSetpoint[3]);
        QVERIFY(wide);
        wide->setText(QStringLiteral("-1234567890.12345"));
        QVERIFY(wide->font().pointSizeF() < wide->baseFont().pointSizeF());
        const QFont wideBase = wide->baseFont();
        if (byKeys) {
            do {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            } while (b->tabs->currentIndex() != tab);
        } else {
            b.clickTab(tab);
        }
        QVERIFY(screenShowsWindow(*b));
        const QImage day = onScreen(b.window.get());
        keep(day, QStringLiteral("day-%1-tab-%2%3")
                      .arg(darkDesktop ? "dark" : "light")
                      .arg(tab)
                      .arg(byKeys ? "-keys" : ""));
        const FontsNow fonts = fontsNow();

        b->chkNightVision->setChecked(true);
        QVERIFY(isNight(QApplication::palette()));
        b->chkNightVision->setChecked(false);
        QVERIFY(!isNight(QApplication::palette()));

        QVERIFY(screenShowsWindow(*b));
        const QImage again = onScreen(b.window.get());
        if (again != day)
            keep(again, QStringLiteral("day-again-%1-tab-%2").arg(darkDesktop ? "dark" : "light").arg(tab));
        QVERIFY(again == day);
        QCOMPARE(wide->baseFont(), wideBase);
        QCOMPARE(wide->baseFont().resolveMask(), wideBase.resolveMask());
        const FontsNow after = fontsNow();
        QCOMPARE(after.application, fonts.application);
        QCOMPARE(after.application.resolveMask(), fonts.application.resolveMask());
        // Qt makes the port list's drop-down once a font passes down to the list,
        // so widgets may have come: each one there before keeps its font.
        for (auto it = fonts.widgets.cbegin(); it != fonts.widgets.cend(); ++it) {
            QVERIFY(after.widgets.contains(it.key()));
            const QFont now = after.widgets.value(it.key());
            // Qt counts what a widget without a font of its own inherits only
            // once a font has passed down to it: the given parts must match.
            const bool given = it.key()->testAttribute(Qt::WA_SetFont);
            QVERIFY2(now == it.value() && (!given || now.resolveMask() == it.value().resolveMask()),
                     qPrintable(it.key()->objectName() + QStringLiteral(" ") +
                                it.key()->metaObject()->className()));
        }
    }

    // Shut-down cannot write the settings: the message comes in the night
    // colours, over the window still at night; the day colours return when it
    // is dismissed.
    void failedSaveAtNight()
    {
        WindowOnDesktop b({nightSettings(), {}, {}});
        // A folder where the file belongs: it cannot be written.
        QVERIFY(QFile::remove(b.settingsFile()) && QDir().mkpath(b.settingsFile()));
        QVERIFY(b.showActive());
        QVERIFY(isNight(QApplication::palette()));
        QVERIFY(screenShowsWindow(*b));

        QString text;
        bool nightWhileOpen = false;
        DrawnText message;
        const bool met = b.closeIntoBox([&](QMessageBox& box) {
            text = box.text();
            nightWhileOpen = isNight(QApplication::palette());
            const bool drawn = QTest::qWaitFor(
                [&] { return onScreen(&box) == box.grab().toImage().convertToFormat(QImage::Format_RGB32); },
                kDesktopTimeout);
            keep(onScreen(&box), QStringLiteral("night-failed-save"));
            if (drawn)
                message = MeasureDrawnText(
                    onScreen(&box), box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->geometry());
        });
        QVERIFY(met);
        QVERIFY2(text.startsWith(QStringLiteral("Your settings could not be saved")), qPrintable(text));
        QVERIFY(nightWhileOpen);
        // On the screen: red on black, as the window behind it.
        qInfo("%s", qPrintable(message.said(QStringLiteral("message"))));
        QCOMPARE(message.background, QColor(0, 0, 0));
        QCOMPARE(message.text.green(), 0);
        QVERIFY2(message.ratio() >= kReadableContrast, qPrintable(message.said(QStringLiteral("message"))));
        // Dismissed: the desktop has its own colours again.
        QCOMPARE(QApplication::palette().color(QPalette::Window), m_desktop.color(QPalette::Window));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), m_desktop.color(QPalette::Highlight));
        QCOMPARE(QApplication::palette().color(QPalette::Text), m_desktop.color(QPalette::Text));
    }
};

QTEST_MAIN(NightLegibilityOnDesktopTest)
#include "test_night_legibility_on_desktop.moc"
