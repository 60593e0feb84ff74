#pragma once

#include <QColor>
#include <QList>

// Legibility of text on a background, as relative luminance contrast (WCAG 2).
// 4.5:1 is the least that normal-sized text needs to be read comfortably.
constexpr double kReadableContrast = 4.5;

double RelativeLuminance(const QColor& color);
double ContrastRatio(const QColor& a, const QColor& b);

// A text colour that reads on the background: the first candidate that reaches
// the readable contrast; when none does, the last one made lighter or darker in
// its own hue (then towards white or black) just far enough. Keeping the hue
// keeps a red night scheme red.
QColor ReadableTextColor(const QColor& background, const QList<QColor>& candidates);
