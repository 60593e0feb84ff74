#include "ProblemLog.h"

#include <cstdio>

namespace {
// The text came from the network in part: cut short, without control characters.
std::string Shown(const std::string& text)
{
    std::string shown;
    for (const char c : text.substr(0, 120))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return shown;
}
} // namespace

bool ProblemLog::tellServer(const std::string& kind, const std::string& message)
{
    std::lock_guard lock(m_mutex);
    if (!m_told.insert("server: " + kind).second) return false;
    std::fprintf(stderr, "zelmarfocus-alpaca: the HTTP server says: %s; more of this kind are not logged.\n",
                 Shown(message).c_str());
    return true;
}

bool ProblemLog::tell(const std::string& kind, const std::string& example)
{
    std::lock_guard lock(m_mutex);
    if (!m_told.insert(kind).second) return false;
    std::fprintf(stderr,
                 "zelmarfocus-alpaca: refused a request (%s), e.g. %s; more of this kind are not logged.\n",
                 kind.c_str(), Shown(example).c_str());
    return true;
}
