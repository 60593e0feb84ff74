#pragma once

#include "AlpacaProtocol.h"
#include "ClientAttachments.h"
#include "ConnectionTable.h"
#include "ProblemLog.h"
#include "ReadoutPage.h"
#include "ReadoutStreams.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IndiFocuserLink;
struct MHD_Connection;
struct MHD_Daemon;
struct sockaddr;

// The Alpaca HTTP server: GNU libmicrohttpd, one event-driven (epoll) thread
// per listening address serving every connection, the limits of
// ServerLimits.h, and the pure answers of AnswerRequest for every request
// that keeps within them.
class AlpacaHttpServer {
public:
    AlpacaHttpServer(IndiFocuserLink& link, BridgeIdentity identity);
    ~AlpacaHttpServer();
    AlpacaHttpServer(const AlpacaHttpServer&) = delete;
    AlpacaHttpServer& operator=(const AlpacaHttpServer&) = delete;

    // Listens on each address (numeric IPv4 or IPv6) at the port, or on
    // every address of both families when none is given. An empty text when
    // all listen, else why one cannot.
    std::string listen(const std::vector<std::string>& addresses, int port);
    void stop();

    // libmicrohttpd's callbacks, on its threads.
    bool admit(const sockaddr* address);
    void connectionOpened(MHD_Connection* connection);
    void connectionClosed(MHD_Connection* connection);
    void requestDone(MHD_Connection* connection);
    int handle(MHD_Connection* connection, const char* url, const char* method, const char* uploadData,
               std::size_t* uploadSize, void** requestState);

private:
    struct Request;
    struct PendingConnect;
    int answer(MHD_Connection* connection, Request& request);
    // The readout page and its stream of updates; false when the request is
    // not one of theirs.
    bool answerPage(MHD_Connection* connection, const Request& request, int& queued);
    int refuse(MHD_Connection* connection, int status, const std::string& kind, const std::string& example);
    void endLateConnections();
    void waitForDriver();

    IndiFocuserLink& m_link;
    BridgeIdentity m_identity;
    std::vector<MHD_Daemon*> m_daemons;
    std::atomic<std::uint32_t> m_serverTransactionId{0};
    ProblemLog m_problems;
    ReadoutPage m_page;
    ReadoutStreams m_streams;

    std::mutex m_mutex;
    ConnectionTable m_connections;
    ClientAttachments m_clients;
    // PUT Connected=true waits for the driver without holding up the server:
    // its connection is suspended until the driver is connected or the time is up.
    std::list<PendingConnect*> m_pendingConnects;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_lateConnectionsThread;
    std::thread m_driverWaitThread;
};
