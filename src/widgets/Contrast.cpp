#include "widgets/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linearChannel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool readable(const QColor& text, const QColor& background)
{
    return ContrastRatio(text, background) >= kReadableContrast;
}

int scaled(int channel, int to, int from)
{
    return static_cast<int>(std::lround(static_cast<double>(channel) * to / from));
}

int mixed(int channel, int target, int step)
{
    return static_cast<int>(std::lround(channel + static_cast<double>(target - channel) * step / 255));
}

// Steps the colour away from the background's luminance, one 8-bit step at a
// time, so the result is the closest one to the given colour that reads.
QColor shifted(const QColor& color, const QColor& background)
{
    const QColor rgb = color.toRgb();
    const int r = rgb.red(), g = rgb.green(), b = rgb.blue();
    const int top = std::max({r, g, b});
    const bool lighter = ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background);
    if (lighter) {
        // First up to full brightness in the same hue, then towards white.
        for (int level = top; top > 0 && level <= 255; ++level) {
            const QColor c(scaled(r, level, top), scaled(g, level, top), scaled(b, level, top));
            if (readable(c, background)) return c;
        }
        const QColor full = top > 0 ? QColor(scaled(r, 255, top), scaled(g, 255, top), scaled(b, 255, top))
                                    : QColor(Qt::black);
        for (int step = 0; step <= 255; ++step) {
            const QColor c(mixed(full.red(), 255, step), mixed(full.green(), 255, step),
                           mixed(full.blue(), 255, step));
            if (readable(c, background)) return c;
        }
        return Qt::white;
    }
    for (int level = top; top > 0 && level >= 0; --level) {
        const QColor c(scaled(r, level, top), scaled(g, level, top), scaled(b, level, top));
        if (readable(c, background)) return c;
    }
    return Qt::black;
}

} // namespace

double RelativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.red()) + 0.7152 * linearChannel(rgb.green()) +
           0.0722 * linearChannel(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColor(const QColor& background, const QList<QColor>& candidates)
{
    for (const QColor& candidate : candidates) {
        if (readable(candidate, background)) return candidate;
    }
    return shifted(candidates.isEmpty() ? QColor(Qt::black) : candidates.last(), background);
}
