#pragma once

#include <QString>

#include <optional>

// A serial line's settings as the text "4800,E,7,2" gives them, apart from any
// serial port library.
struct LineSettings {
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    qint32 baudRate;
    Parity parity;
    int dataBits;
    StopBits stopBits;
};

// "4800,E,7,2": baud, parity (N, E, O, M, S), data bits (5 to 8), stop bits (1, 1.5, 2).
std::optional<LineSettings> ParseLineSettings(const QString& text);
