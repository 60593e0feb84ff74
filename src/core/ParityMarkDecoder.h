#pragma once

#include <QByteArray>

// The terminal driver marks a character received with a parity error as the
// bytes FF 00 c and doubles a real FF byte. This turns the marked stream back
// into plain text with "?" in place of each damaged character, keeping an
// unfinished mark for the next chunk.
class ParityMarkDecoder {
public:
    QByteArray decode(const QByteArray& chunk);

private:
    QByteArray m_pending;
};

// Has the terminal driver of an open serial line mark parity errors so; false
// where the line refuses (the characters then arrive unmarked).
bool MarkParityErrors(int fd);
