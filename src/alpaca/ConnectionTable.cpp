#include "ConnectionTable.h"

ConnectionTable::ConnectionTable(std::size_t limit, std::size_t perAddress, Clock::duration headersWithin)
    : m_limit(limit)
    , m_perAddress(perAddress)
    , m_headersWithin(headersWithin)
{
}

std::optional<std::string> ConnectionTable::refusal(const std::string& address) const
{
    if (m_connections.size() >= m_limit) return "too many connections";
    const auto found = m_perAddressCount.find(address);
    if (found != m_perAddressCount.end() && found->second >= m_perAddress)
        return "too many connections from one address";
    return std::nullopt;
}

void ConnectionTable::opened(const void* key, int socket, const std::string& address, Clock::time_point now)
{
    if (!m_connections.emplace(key, Connection{socket, address, true, now + m_headersWithin}).second) return;
    ++m_perAddressCount[address];
}

void ConnectionTable::requestBegun(const void* key)
{
    const auto found = m_connections.find(key);
    if (found != m_connections.end()) found->second.waitingForHeaders = false;
}

void ConnectionTable::answered(const void* key, Clock::time_point now)
{
    const auto found = m_connections.find(key);
    if (found == m_connections.end()) return;
    found->second.waitingForHeaders = true;
    found->second.deadline = now + m_headersWithin;
}

void ConnectionTable::closed(const void* key)
{
    const auto found = m_connections.find(key);
    if (found == m_connections.end()) return;
    const auto count = m_perAddressCount.find(found->second.address);
    if (count != m_perAddressCount.end() && --count->second == 0) m_perAddressCount.erase(count);
    m_connections.erase(found);
}

std::vector<int> ConnectionTable::late(Clock::time_point now)
{
    std::vector<int> sockets;
    for (auto& [key, connection] : m_connections) {
        if (!connection.waitingForHeaders || now < connection.deadline) continue;
        sockets.push_back(connection.socket);
        // Told once: the socket is ended and its close is on its way.
        connection.waitingForHeaders = false;
    }
    return sockets;
}
