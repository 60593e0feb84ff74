#include "ParityMarkDecoder.h"

#include <termios.h>

namespace {
constexpr char kMark = '\xff';
}

QByteArray ParityMarkDecoder::decode(const QByteArray& chunk)
{
    const QByteArray data = m_pending + chunk;
    m_pending.clear();
    QByteArray out;
    out.reserve(data.size());
    qsizetype i = 0;
    while (i < data.size()) {
        if (data[i] != kMark) {
            out += data[i++];
            continue;
        }
        if (i + 1 >= data.size()) break; // mark split across chunks
        if (data[i + 1] == kMark) {
            out += kMark;
            i += 2;
            continue;
        }
        if (data[i + 1] != '\0') { // not a mark the driver makes: keep the byte
            out += data[i++];
            continue;
        }
        if (i + 2 >= data.size()) break;
        out += '?'; // FF 00 c: c arrived with a parity or framing error
        i += 3;
    }
    m_pending = data.mid(i);
    return out;
}

bool MarkParityErrors(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    tio.c_iflag |= INPCK | PARMRK;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | ISTRIP);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}
