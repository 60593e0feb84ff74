// What start-up brings into the process: only the image decoder the logo
// needs, not every image plugin Qt has (naming no format makes Qt load them
// all to find out, with the SVG library and libjpeg, for a noticeable share of
// the start-up time and memory), and only the font files the window shows.
#include "support/TestWindow.h"
#include "widgets/PictureBox.h"
#include "widgets/TabControl.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {
QByteArray mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// FreeType maps each font file it opens for as long as the face lives.
QSet<QString> mappedFontFiles()
{
    QSet<QString> files;
    static const QRegularExpression fontFile(QStringLiteral(R"((/\S+\.(ttf|otf|pfb|ttc))$)"),
                                             QRegularExpression::MultilineOption);
    auto match = fontFile.globalMatch(QString::fromLocal8Bit(mappedFiles()));
    while (match.hasNext())
        files.insert(match.next().captured(1));
    return files;
}

bool paintBothTabs(TestWindow& w)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(&*w)) return false;
    for (int tab : {0, 1, 0}) {
        w->tabs->setCurrentIndex(tab);
        w->grab();
    }
    return true;
}
} // namespace

class StartupLoadsTest : public QObject {
    Q_OBJECT
private slots:
    // First, while the process has opened no font yet.
    void onlyTheWindowsFontFilesAreOpened()
    {
        TestWindow w;
        QVERIFY(paintBothTabs(w));
        // The window shows one face for its captions and boxes and a narrow
        // bold one for the position; the application's default font is not
        // among them.
        const QSet<QString> files = mappedFontFiles();
        QVERIFY2(files.size() == 2,
                 qPrintable(QStringList(files.begin(), files.end()).join(QLatin1Char(' '))));
    }

    void onlyTheNeededImageDecoderIsLoaded()
    {
        // Shown and painted, both tabs: Qt's own group box would read its frame
        // picture by file name at its first paint and so load every plugin.
        TestWindow w;
        QVERIFY(paintBothTabs(w));
        const QByteArray maps = mappedFiles();
        QVERIFY(!maps.isEmpty());
        QVERIFY2(maps.contains("/imageformats/libqgif"), "the logo is a GIF");
        for (const char* unneeded : {"/imageformats/libqjpeg", "/imageformats/libqsvg",
                                     "/imageformats/libqico", "libQt6Svg", "libjpeg"})
            QVERIFY2(!maps.contains(unneeded), unneeded);
        // The logo's greys are those Qt's own conversion gives (this loads what
        // the window must not, so it comes last).
        const QImage qtGrey = QImage(QStringLiteral(":/logo.gif")).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(!qtGrey.isNull());
        QCOMPARE(w->picLogo->picture(), qtGrey);
    }
};

QTEST_MAIN(StartupLoadsTest)
#include "test_startup_loads.moc"
