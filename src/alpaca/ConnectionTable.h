#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The bridge's open HTTP connections: how many in all and from each address,
// and by when each must have sent its next request's headers. No sockets and
// no clock of its own: the server tells it what happened and when, so that
// tables can test it. Not locked: the server holds its own lock around it.
class ConnectionTable {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionTable(std::size_t limit, std::size_t perAddress, Clock::duration headersWithin);

    // Whether one more connection from that address may be served now; the
    // kind of refusal when not.
    std::optional<std::string> refusal(const std::string& address) const;

    // A connection (any unique key, with the socket to end it by) was
    // accepted, began a request (its headers are whole), finished an answer,
    // was closed.
    void opened(const void* key, int socket, const std::string& address, Clock::time_point now);
    void requestBegun(const void* key);
    void answered(const void* key, Clock::time_point now);
    void closed(const void* key);

    // The sockets of connections whose headers are late; each is told once.
    std::vector<int> late(Clock::time_point now);

    std::size_t size() const { return m_connections.size(); }

private:
    struct Connection {
        int socket = -1;
        std::string address;
        bool waitingForHeaders = true;
        Clock::time_point deadline;
    };
    std::size_t m_limit;
    std::size_t m_perAddress;
    Clock::duration m_headersWithin;
    std::map<const void*, Connection> m_connections;
    std::map<std::string, std::size_t> m_perAddressCount;
};
