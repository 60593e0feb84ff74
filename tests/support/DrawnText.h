#pragma once

#include "widgets/Contrast.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

// Text as the eye meets it on the screen: the commonest colour of an area is
// its background, and the pixel that stands out most from it is the text.
struct DrawnText {
    QColor background;
    QColor text;
    double ratio() const { return ContrastRatio(text, background); }
    QString said(const QString& what) const
    {
        return QStringLiteral("%1: %2 on %3, %4:1")
            .arg(what, text.name(), background.name())
            .arg(ratio(), 0, 'f', 2);
    }
};

// The part of `area` that lies outside the image is left out.
inline DrawnText MeasureDrawnText(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000U];
    }
    QRgb commonest = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    DrawnText drawn{QColor(commonest), QColor(commonest)};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (ContrastRatio(QColor(it.key()), drawn.background) > drawn.ratio()) drawn.text = QColor(it.key());
    }
    return drawn;
}
