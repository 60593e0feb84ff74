// Every caption of the window shows whole: with the fonts the package
// recommends and, with ZELMAR_FONTS=dejavu, on a system that has DejaVu alone
// (a fontconfig set-up of this test's own that lists only DejaVu's folder).
// Each caption's text is measured in its control's font and compared with the
// room its control's style gives it.
#include "app/WindowTexts.h"
#include "support/TestWindow.h"

#include "widgets/Frame.h"
#include "widgets/TabControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool onlyDejaVu()
{
    return qEnvironmentVariable("ZELMAR_FONTS") == QStringLiteral("dejavu");
}

// A fontconfig set-up that offers DejaVu and nothing else; set before Qt
// first asks fontconfig.
bool offerOnlyDejaVu(const QTemporaryDir& folder)
{
    QFile config(folder.filePath(QStringLiteral("fonts.conf")));
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                 "<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>" +
                 QFile::encodeName(folder.filePath(QStringLiteral("cache"))) +
                 "</cachedir>\n</fontconfig>\n");
    config.close();
    return qputenv("FONTCONFIG_FILE", QFile::encodeName(config.fileName()));
}

int textWidth(const QWidget* control, const QString& text)
{
    return control->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&')));
}

// The room the style gives a button's or check box's caption.
int captionRoom(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
    return button->style()
        ->subElementRect(checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option,
                         button)
        .width();
}

struct Cut {
    QString control;
    QString text;
    int needed;
    int room;
};

// Every caption that does not fit, as "name "text": needed > room".
QStringList cutCaptions(ZelmarFocus& window, int& measured)
{
    QList<Cut> cuts;
    measured = 0;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty()) continue;
        ++measured;
        cuts.append(
            {button->objectName(), button->text(), textWidth(button, button->text()), captionRoom(button)});
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->objectName().isEmpty()) continue;
        ++measured;
        const int room = label->contentsRect().width() - 2 * qMax(label->margin(), label->indent());
        cuts.append({label->objectName(), label->text(), textWidth(label, label->text()), room});
    }
    for (Frame* frame : window.findChildren<Frame*>()) {
        ++measured;
        // The caption starts one indent in and the border needs as much on the right.
        const QRect caption = frame->captionRect();
        const int room = frame->width() - 2 * caption.left();
        cuts.append({frame->objectName(), frame->title(), textWidth(frame, frame->title()), room});
    }
    const QTabBar* strip = window.tabs->tabBar();
    for (int tab = 0; tab < strip->count(); ++tab) {
        ++measured;
        cuts.append({QStringLiteral("tab %1").arg(tab), strip->tabText(tab),
                     textWidth(strip, strip->tabText(tab)), strip->tabRect(tab).width()});
    }
    QStringList cut;
    for (const Cut& c : std::as_const(cuts)) {
        if (c.needed > c.room)
            cut << QStringLiteral("%1 \"%2\": %3 > %4 px").arg(c.control, c.text).arg(c.needed).arg(c.room);
    }
    return cut;
}

} // namespace

class WholeCaptionsTest : public QObject {
    Q_OBJECT
private slots:
    // The font set-up is what this run claims, or the check below proves nothing.
    void fontsOnOffer()
    {
        TestWindow w;
        const QString family = QFontInfo(w->font()).family();
        QCOMPARE(family, onlyDejaVu() ? QStringLiteral("DejaVu Sans") : QStringLiteral("Liberation Sans"));
    }

    // Also the captions that handlers switch to ("Disconnect", "Stop"), and
    // the status line while a lost adapter is waited for.
    void everyCaptionShowsWhole_data()
    {
        QTest::addColumn<bool>("night");
        QTest::addColumn<bool>("reading");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<bool>("unreadableSettings");
        QTest::newRow("day") << false << false << false << false;
        QTest::newRow("night") << true << false << false << false;
        QTest::newRow("connected, reading continuously") << false << true << false << false;
        QTest::newRow("waiting for a lost adapter") << false << false << true << false;
        QTest::newRow("settings file unreadable") << false << false << false << true;
    }
    void everyCaptionShowsWhole()
    {
        QFETCH(bool, night);
        QFETCH(bool, reading);
        QFETCH(bool, lost);
        QFETCH(bool, unreadableSettings);
        TestWindow w;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        if (night) {
            if (!w->chkNightVision->isEnabled()) QSKIP("no night colour library in this build");
            w->chkNightVision->click();
            QCoreApplication::processEvents();
        }
        if (reading) {
            w->cmdConnect->click();
            w->cmdContinuous->click();
            QCOMPARE(w->cmdConnect->text(), QStringLiteral("Disconnect"));
            QCOMPARE(w->cmdContinuous->text(), QStringLiteral("Stop"));
        }
        if (lost) {
            w->cmdConnect->click();
            w.port->unplugAndTell();
            w->watchTimer_Tick();
            QVERIFY(w->lblStat->text().startsWith(QStringLiteral("Status: Waiting for USB ")));
        }
        if (unreadableSettings) w->lblStat->setText(kSettingsUnreadableStatus);
        int measured = 0;
        const QStringList cut = cutCaptions(*w, measured);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        // Buttons, check boxes, the status line, frames and tabs.
        QVERIFY(measured >= 15);
    }

    // Where the caption fits in the window's own face, the control keeps its
    // place, size and font as the layout gives them.
    void fittingCaptionsKeepTheirFont()
    {
        TestWindow w;
        for (QAbstractButton* button : w->findChildren<QAbstractButton*>()) {
            if (button->text().isEmpty()) continue;
            QFont own = button->font();
            own.setFamily(QFontInfo(w->font()).family());
            if (QFontMetrics(own).horizontalAdvance(button->text()) <= captionRoom(button))
                QCOMPARE(QFontInfo(button->font()).family(), QFontInfo(w->font()).family());
        }
    }
};

int main(int argc, char* argv[])
{
    const QTemporaryDir fonts;
    if (onlyDejaVu() && !offerOnlyDejaVu(fonts)) qFatal("cannot write a fontconfig set-up");
    QApplication app(argc, argv);
    WholeCaptionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_whole_captions.moc"
