#include "ExchangeLog.h"

#include <cstdio>

std::string EscapedForLog(const QString& text)
{
    constexpr qsizetype kLongest = 64;
    std::string escaped;
    for (const QChar c : text.left(kLongest)) {
        const auto code = c.unicode();
        if (code == '\r') {
            escaped += "\\r";
        } else if (code == '\n') {
            escaped += "\\n";
        } else if (code < 0x20 || code > 0x7e) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", code & 0xff);
            escaped += escape;
        } else {
            escaped += static_cast<char>(code);
        }
    }
    if (text.size() > kLongest) escaped += "...";
    return escaped;
}

ExchangeForLog SplitForLog(const QString& received, std::size_t most)
{
    ExchangeForLog log;
    qsizetype start = 0;
    while (start < received.size()) {
        const qsizetype end = received.indexOf(QChar('\r'), start);
        const bool finished = end >= 0;
        const qsizetype length = finished ? end - start : received.size() - start;
        if (log.messages.size() < most)
            log.messages.push_back({EscapedForLog(received.mid(start, length)), finished});
        else
            ++log.notShown;
        if (!finished) break;
        start = end + 1;
    }
    return log;
}
