#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>

struct LineSettings {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// "4800,E,7,2": baud, parity (N, E, O, M, S), data bits (5 to 8), stop bits (1, 1.5, 2).
std::optional<LineSettings> ParseLineSettings(const QString& text);
