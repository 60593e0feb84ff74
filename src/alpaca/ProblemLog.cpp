#include "ProblemLog.h"

#include "core/LogText.h"

#include <cstdio>

namespace {
// The text came from the network in part: enough of it to recognise.
constexpr std::size_t kLongestShown = 120;
} // namespace

bool ProblemLog::tellServer(const std::string& kind, const std::string& message)
{
    std::lock_guard lock(m_mutex);
    if (!m_told.insert("server: " + kind).second) return false;
    std::fprintf(stderr, "zelmarfocus-alpaca: the HTTP server says: %s; more of this kind are not logged.\n",
                 EscapedForLog(message, kLongestShown).c_str());
    return true;
}

bool ProblemLog::tell(const std::string& kind, const std::string& example)
{
    std::lock_guard lock(m_mutex);
    if (!m_told.insert(kind).second) return false;
    std::fprintf(stderr,
                 "zelmarfocus-alpaca: refused a request (%s), e.g. %s; more of this kind are not logged.\n",
                 kind.c_str(), EscapedForLog(example, kLongestShown).c_str());
    return true;
}
