#pragma once

#include <cstdint>

class QWidget;

// Colours as 32-bit values, red in the low byte, then green, then blue. A set
// top bit marks a system colour, which follows the desktop's colour scheme.
using OleColor = uint32_t;

constexpr OleColor kSetpointGreen = 0x0000FF00;    // (0, 255, 0)
constexpr OleColor kSetpointYellow = 0x0000FFFF;   // (255, 255, 0)
constexpr OleColor kWindowBackground = 0x80000005; // a text box's own background

void SetBackColor(QWidget* widget, OleColor color);
OleColor BackColor(const QWidget* widget);
