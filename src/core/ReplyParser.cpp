#include "ReplyParser.h"

#include "core/TextConversions.h"

ParsedReply ParseReply(const QString& received, const QLocale& locale)
{
    if (received.startsWith(QChar('?'))) return {};
    const auto cr = received.indexOf(QChar('\r'));
    if (cr < 0) return {};
    const auto position = DeviceTextToSingle(received.left(cr), locale);
    if (!position) return {ParsedReply::Kind::Unreadable, 0.0F};
    return {ParsedReply::Kind::Position, *position};
}
