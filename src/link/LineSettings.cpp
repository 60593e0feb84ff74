/*
 * Turns a text of four comma-separated fields into serial line settings, or into nothing when a
 * field is missing, extra or not recognised, so a caller never gets a half-filled result.
 */
#include "LineSettings.h"

#include <QStringList>

// Spaces around a field and the case of the parity letter do not matter: " 9600, n ,8,1" gives
// 9600 baud, no parity, 8 data bits and one stop bit.
std::optional<LineSettings> ParseLineSettings(const QString& text)
{
    const QStringList fields = text.split(QChar(','));
    // split keeps empty fields, so "4800,,7,2" passes this count and fails at the parity.
    if (fields.size() != 4) return std::nullopt;
    LineSettings settings;
    bool ok = false;
    settings.baudRate = fields[0].trimmed().toInt(&ok);
    if (!ok || settings.baudRate <= 0) return std::nullopt;

    const QString parity = fields[1].trimmed().toUpper();
    if (parity == "N")
        settings.parity = QSerialPort::NoParity;
    else if (parity == "E")
        settings.parity = QSerialPort::EvenParity;
    else if (parity == "O")
        settings.parity = QSerialPort::OddParity;
    else if (parity == "M")
        settings.parity = QSerialPort::MarkParity;
    else if (parity == "S")
        settings.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    const int dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8) return std::nullopt;
    settings.dataBits = static_cast<QSerialPort::DataBits>(dataBits);

    const QString stopBits = fields[3].trimmed();
    if (stopBits == "1")
        settings.stopBits = QSerialPort::OneStop;
    else if (stopBits == "1.5")
        settings.stopBits = QSerialPort::OneAndHalfStop;
    else if (stopBits == "2")
        settings.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return settings;
}
