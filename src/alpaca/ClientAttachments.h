#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

// Which Alpaca clients have asked to be connected. Connected is each client's
// own: one client's false detaches that client only. A client is known by its
// ClientID, or by its HTTP connection when it sends none (see clientKey).
// Not locked: the server holds its own lock around it.
class ClientAttachments {
public:
    using Clock = std::chrono::steady_clock;

    explicit ClientAttachments(Clock::duration connectPatience);

    // Connected=true or Connect: the client counts as attached; Connect's
    // Connecting stays true until the link is up or the patience is over.
    void attach(const std::string& client, Clock::time_point now, bool connecting);
    void detach(const std::string& client);
    bool attached(const std::string& client) const;
    bool connecting(const std::string& client, Clock::time_point now) const;
    // The connection's clients without a ClientID go with it.
    void connectionClosed(const std::string& connectionKey);

    std::size_t size() const { return m_clients.size(); }

private:
    Clock::duration m_patience;
    // Each attached client, and until when its Connect may be under way.
    std::map<std::string, Clock::time_point> m_clients;
};

// The key a request's client is counted by: "client N" for ClientID N (sent
// with any value that reads as one), else the connection's own key.
std::string ClientKey(bool hasClientId, std::uint32_t clientId, const std::string& connectionKey);
