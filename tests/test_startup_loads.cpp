// What start-up brings into the process: only the image decoder the logo
// needs, not every image plugin Qt has (naming no format makes Qt load them
// all to find out, with the SVG library and libjpeg, for a noticeable share of
// the start-up time and memory).
#include "platform/PictureBox.h"
#include "support/TestWindow.h"

#include <QFile>
#include <QTest>

namespace {
QByteArray mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}
} // namespace

class StartupLoadsTest : public QObject {
    Q_OBJECT
private slots:
    void onlyTheNeededImageDecoderIsLoaded()
    {
        // Before the first paint: Qt's own style loads its pictures by file
        // name when it first draws a group box, which is beyond the window's say.
        TestWindow w;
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
