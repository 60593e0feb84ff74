#pragma once

#include <QLocale>
#include <QString>

// What one reply tick makes of the text received since the previous read.
struct ParsedReply {
    enum class Kind {
        NoPosition, // starts with "?" (an echoed query or a damaged first character) or holds no CR
        Position,   // the text before the first CR is a number
        Unreadable, // the text before the first CR is no number: the tick fails
    };
    Kind kind = Kind::NoPosition;
    float position = 0.0F;
};

ParsedReply ParseReply(const QString& received, const QLocale& locale = QLocale());
