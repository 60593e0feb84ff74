/*
 * Builds the printable text byte by byte; the limit counts input bytes, so the result can be up to
 * four times as long, plus the dots.
 */
#include "core/LogText.h"

#include <cstdio>

std::string EscapedForLog(std::string_view bytes, std::size_t longest)
{
    std::string escaped;
    for (const char c : bytes.substr(0, longest)) {
        // Where char is signed, 0xE9 would otherwise be negative and print as more than two hex
        // digits.
        const auto code = static_cast<unsigned char>(c);
        if (code == '\r') {
            escaped += "\\r";
        } else if (code == '\n') {
            escaped += "\\n";
        } else if (code < 0x20 || code > 0x7e) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", code);
            escaped += escape;
        } else {
            escaped += c;
        }
    }
    if (bytes.size() > longest) escaped += "...";
    return escaped;
}
