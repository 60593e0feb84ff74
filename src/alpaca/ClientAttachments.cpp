#include "ClientAttachments.h"

ClientAttachments::ClientAttachments(Clock::duration connectPatience)
    : m_patience(connectPatience)
{
}

void ClientAttachments::attach(const std::string& client, Clock::time_point now, bool connecting)
{
    m_clients[client] = connecting ? now + m_patience : Clock::time_point();
}

void ClientAttachments::detach(const std::string& client)
{
    m_clients.erase(client);
}

bool ClientAttachments::attached(const std::string& client) const
{
    return m_clients.count(client) != 0;
}

bool ClientAttachments::connecting(const std::string& client, Clock::time_point now) const
{
    const auto found = m_clients.find(client);
    return found != m_clients.end() && now < found->second;
}

void ClientAttachments::connectionClosed(const std::string& connectionKey)
{
    m_clients.erase(connectionKey);
}

std::string ClientKey(bool hasClientId, std::uint32_t clientId, const std::string& connectionKey)
{
    return hasClientId ? "client " + std::to_string(clientId) : connectionKey;
}
