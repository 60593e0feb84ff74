#pragma once

#include <cstdint>

class QWidget;

// Colours as 32-bit values, red in the low byte, then green, then blue. A set
// top bit marks a system colour, which follows the desktop's colour scheme.
using BgrOrSystemColor = uint32_t;

constexpr BgrOrSystemColor kSetpointGreen = 0x0000FF00;    // (0, 255, 0)
constexpr BgrOrSystemColor kSetpointYellow = 0x0000FFFF;   // (255, 255, 0)
constexpr BgrOrSystemColor kWindowBackground = 0x80000005; // a text box's own background

void SetBackColor(QWidget* widget, BgrOrSystemColor color);
BgrOrSystemColor BackColor(const QWidget* widget);
