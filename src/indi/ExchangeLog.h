#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// Text from or for the unit as a log shows it (see core/LogText.h), cut
// short after 64 characters.
std::string EscapedForLog(const QString& text);

// One exchange's text cut into its messages for the debug log, as libindi's
// drivers log a command and each reply: every message that ends in a carriage
// return without it, and what came after the last one (half a reply, a reply
// still on its way) marked as unfinished. At most `most` messages; the count
// of the rest is kept.
struct ExchangeForLog {
    struct Message {
        std::string text; // escaped
        bool finished = true;
    };
    std::vector<Message> messages;
    std::size_t notShown = 0;
};
ExchangeForLog SplitForLog(const QString& received, std::size_t most);
