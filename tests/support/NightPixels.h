#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <algorithm>

// Pixels lit in anything but dim red, outside the given areas.
inline int brightNonRedPixels(const QImage& image, const QList<QRect>& exempt = {})
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::any_of(exempt.begin(), exempt.end(), [&](const QRect& r) { return r.contains(x, y); }))
                continue;
            const QColor c = image.pixelColor(x, y);
            // Qt's own styles blend a faint white into bevels; more than that is light
            // a dark-adapted eye would notice.
            if (c.green() > 48 || c.blue() > 48 || c.green() > c.red() || c.blue() > c.red()) ++count;
        }
    }
    return count;
}
