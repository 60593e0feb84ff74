// What the boxes and the status line show: never part of a number, outside
// text to the character, texts of any length. Checked on the pixels of the
// shown window.
#include "support/TestWindow.h"
#include "support/UserNumbers.h"

#include "widgets/FittingLineEdit.h"
#include "widgets/TabControl.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextLayout>

namespace {
// Columns of the box's grab that hold ink: pixels that differ clearly from
// the box's background.
std::pair<int, int> inkColumns(QLineEdit* box)
{
    const QImage image = box->grab().toImage();
    const QColor background = box->palette().color(QPalette::Base);
    int first = image.width();
    int last = -1;
    // Skip the frame: only the inside of the box counts.
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            const QColor c = image.pixelColor(x, y);
            const int difference = std::abs(c.red() - background.red()) +
                                   std::abs(c.green() - background.green()) +
                                   std::abs(c.blue() - background.blue());
            if (difference > 200) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

// The whole text is drawn: its ink is as wide as the text in the drawn font,
// less the glyphs' side bearings, and lies inside the box.
void verifyWholeTextShown(QLineEdit* box)
{
    const auto [first, last] = inkColumns(box);
    QVERIFY2(last >= first, "nothing drawn");
    const qreal advance = QFontMetricsF(box->font()).horizontalAdvance(box->text());
    const int inkWidth = last - first + 1;
    QVERIFY2(
        inkWidth >= advance - 0.15 * QFontMetricsF(box->font()).height(),
        qPrintable(
            QStringLiteral("%1: ink %2 px wide, text %3 px").arg(box->text()).arg(inkWidth).arg(advance)));
    QVERIFY(first > 2 && last < box->width() - 3);
    QCOMPARE(box->cursorPosition() == 0 || box->hasFocus(), true);
}

// The window shown as the user sees it, "Run" in front.
void showRunTab(TestWindow& w)
{
    w->tabs->setCurrentIndex(0);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
}

void read(TestWindow& w, const QString& reply)
{
    w->cmdReadFocus_Click();
    w.port->pendingInput = reply;
    w->replyTimer_Tick();
}
} // namespace

class TextBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void numbersAreNeverShownInPart_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("wide negative") << "-1234.5\r";
        QTest::newRow("wider still") << "-1234567.125\r";
        QTest::newRow("short") << "12.345\r";
        QTest::newRow("nine integer digits") << "-123456789\r";
    }
    void numbersAreNeverShownInPart()
    {
        QFETCH(QString, reply);
        TestWindow w;
        showRunTab(w);
        w->cmdConnect_Click();
        read(w, reply);
        w->cmdSet_Click(0);
        QCOMPARE(w->txtSetpoint[0]->text(), w->txtFocusPosition->text());
        verifyWholeTextShown(w->txtFocusPosition);
        verifyWholeTextShown(w->txtSetpoint[0]);
        // A short number afterwards is drawn at the box's own size again.
        read(w, QStringLiteral("1.5\r"));
        QCOMPARE(w->txtFocusPosition->font(), static_cast<FittingLineEdit*>(w->txtFocusPosition)->baseFont());
        verifyWholeTextShown(w->txtFocusPosition);
    }

    void longTextsAtStartShowTheirBeginning()
    {
        TestWindow::Options options;
        options.settings = {
            {"Setpoint2", UserNumber("-98765.43210")},
            {"Note1", QStringLiteral("Jupiter with the 2x barlow, seeing 3/5, after midnight")}};
        TestWindow w(std::move(options));
        showRunTab(w);
        verifyWholeTextShown(w->txtSetpoint[1]);
        QCOMPARE(w->txtNote[0]->cursorPosition(), 0);
        // The note's first word is in sight: ink starts at the left edge of the box.
        QVERIFY(inkColumns(w->txtNote[0]).first < 8);
    }

    // Notes are the user's own words: a character that the window's face lacks
    // comes from another installed face, not as an empty box.
    void notesShowCharactersBeyondTheWindowFace()
    {
        TestWindow w;
        const QString note = QStringLiteral("\u2605 M31 \u2609 \u2192 f/5");
        w->txtNote[0]->setText(note);
        QTextLayout layout(note, w->txtNote[0]->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes()) {
                QVERIFY2(glyph != 0, qPrintable(run.rawFont().familyName()));
                ++glyphs;
            }
        }
        QVERIFY(glyphs >= 7);
    }

    void statusLineShowsRepliesAsPlainText()
    {
        TestWindow w;
        w->cmdConnect_Click();
        const QString reply = QStringLiteral("8.5\r<b>bold</b> &amp;");
        read(w, reply);
        QCOMPARE(w->lblStat->text(), QStringLiteral("Received: ") + reply);
        // Drawn with its markup: as rich text it would shrink to "bold &".
        const QString markup = QStringLiteral("<b>bold</b> &amp;");
        QVERIFY(w->lblStat->sizeHint().width() >= w->lblStat->fontMetrics().horizontalAdvance(markup));
    }

    void textsOfAnyLengthRoundTrip()
    {
        const QString note(200000, QChar('n'));
        const QString setpoint = QStringLiteral("x").repeated(40000);
        TestWindow::Options options;
        options.settings = {{"Note3", note}, {"Setpoint4", setpoint}};
        TestWindow w(std::move(options));
        QCOMPARE(w->txtNote[2]->text().size(), note.size());
        w->close();
        QCOMPARE(w.storedSetting("Note3"), note);
        QCOMPARE(w.storedSetting("Setpoint4"), setpoint);
        w->txtFocusPosition->setText(note);
        QCOMPARE(w->txtFocusPosition->text().size(), note.size());
    }
};

QTEST_MAIN(TextBoxesTest)
#include "test_text_boxes.moc"
