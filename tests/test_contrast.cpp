// Legibility as the window measures it: the luminance of every 8-bit level
// against the sRGB formula, and the contrast of colour pairs whose ratios are
// known.
#include "widgets/Contrast.h"

#include <QTest>

#include <cmath>

class ContrastTest : public QObject {
    Q_OBJECT

private slots:
    void luminanceOfEveryLevelIsTheFormulas()
    {
        for (int level = 0; level <= 255; ++level) {
            const double c = level / 255.0;
            const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            // Exact: a grey's luminance is its channels' weights times the same linear light.
            const double expected = 0.2126 * linear + 0.7152 * linear + 0.0722 * linear;
            QCOMPARE(RelativeLuminance(QColor(level, level, level)), expected);
            QCOMPARE(RelativeLuminance(QColor(level, 0, 0)), 0.2126 * linear);
            QCOMPARE(RelativeLuminance(QColor(0, level, 0)), 0.7152 * linear);
            QCOMPARE(RelativeLuminance(QColor(0, 0, level)), 0.0722 * linear);
        }
    }

    void knownRatios_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same colour") << QColor(200, 0, 0) << QColor(200, 0, 0) << 1.0;
        // #767676 on white is the darkest grey that just reaches 4.5:1.
        QTest::newRow("grey 118 on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
        QTest::newRow("pure red on black") << QColor(255, 0, 0) << QColor(Qt::black) << 5.25;
    }

    void knownRatios()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(ContrastRatio(a, b) - ratio) < 0.005,
                 qPrintable(QString::number(ContrastRatio(a, b))));
        QCOMPARE(ContrastRatio(a, b), ContrastRatio(b, a));
    }
};

QTEST_GUILESS_MAIN(ContrastTest)
#include "test_contrast.moc"
