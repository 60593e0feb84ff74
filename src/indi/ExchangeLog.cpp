#include "ExchangeLog.h"

#include "core/LogText.h"

std::string EscapedForLog(const QString& text)
{
    // The unit's bytes arrive as Latin-1: each character is one byte again.
    const QByteArray bytes = text.toLatin1();
    return EscapedForLog(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 64);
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
