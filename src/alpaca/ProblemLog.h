#pragma once

#include <mutex>
#include <set>
#include <string>

// Bad requests are told once per kind: a flood of one kind makes one log line,
// not one per request.
class ProblemLog {
public:
    // Returns true when this kind was told now, for the first time.
    bool tell(const std::string& kind, const std::string& example);
    // What the HTTP library itself reports (a request it refused, a socket
    // error), once per kind of its messages.
    bool tellServer(const std::string& kind, const std::string& message);

private:
    std::mutex m_mutex;
    std::set<std::string> m_told;
};
