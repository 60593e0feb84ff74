// What start-up brings into the process: only the image decoder the logo
// needs, not every image plugin Qt has (naming no format makes Qt load them
// all to find out, with the SVG library and libjpeg, for a noticeable share of
// the start-up time and memory), and only the font files the window shows.
#include "app/WindowPictures.h"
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

    void noImageDecoderIsLoaded()
    {
        // Shown and painted, both tabs: Qt's own group box would read its frame
        // picture by file name at its first paint and so load every plugin.
        TestWindow w;
        QVERIFY(paintBothTabs(w));
        const QByteArray maps = mappedFiles();
        QVERIFY(!maps.isEmpty());
        for (const char* unneeded : {"/imageformats/", "libQt6Svg", "libjpeg"})
            QVERIFY2(!maps.contains(unneeded), unneeded);
        // The built-in logo is the picture file's, and its greys are those Qt's
        // own conversion gives (this loads what the window must not, so it comes last).
        const QImage file(QStringLiteral(ZELMAR_RESOURCES_DIR "/logo.gif"));
        QVERIFY(!file.isNull());
        QCOMPARE(PictureImage(kLogo).convertToFormat(QImage::Format_ARGB32),
                 file.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(w->picLogo->picture(), file.convertToFormat(QImage::Format_Grayscale8));
    }
};

QTEST_MAIN(StartupLoadsTest)
#include "test_startup_loads.moc"
