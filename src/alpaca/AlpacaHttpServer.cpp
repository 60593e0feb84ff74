#include "AlpacaHttpServer.h"

#include "IndiFocuserLink.h"
#include "ServerLimits.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
using namespace ServerLimits;

// How long PUT Connected=true waits for the driver to connect, and how long
// Connect's Connecting stays true.
constexpr std::chrono::seconds kConnectPatience{5};
// How often late headers are looked for: a connection is ended within this
// much after its time is up.
constexpr std::chrono::milliseconds kLateCheck{250};
// How often a waiting Connected=true looks at the driver again.
constexpr std::chrono::milliseconds kConnectCheck{50};

std::string ConnectionKey(const MHD_Connection* connection)
{
    char text[32];
    std::snprintf(text, sizeof text, "connection %p", static_cast<const void*>(connection));
    return text;
}

// The client's address as text; an IPv4 client of an IPv6 socket counts as
// its IPv4 address, so that the per-address limit sees one client once.
std::string AddressText(const sockaddr* address)
{
    if (address == nullptr) return "?";
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const auto* six = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&six->sin6_addr))
            inet_ntop(AF_INET, &six->sin6_addr.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &six->sin6_addr, text, sizeof text);
    }
    return text;
}

std::string ClientAddress(MHD_Connection* connection)
{
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return AddressText(info != nullptr ? info->client_addr : nullptr);
}

// A listening socket of our own, so that the backlog and the address
// families are ours to choose. IPv6's unspecified address takes IPv4 too.
int ListeningSocket(const std::string& address, int port, std::string& why)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); error != 0) {
        why = "'" + address + "' is not an IPv4 or IPv6 address (" + gai_strerror(error) + ")";
        return -1;
    }
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int yes = 1;
    int ok = fd >= 0 ? 0 : -1;
    if (ok == 0) ok = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (ok == 0 && found->ai_family == AF_INET6) {
        const int only = address == "::" ? 0 : 1;
        ok = setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    if (ok == 0) ok = bind(fd, found->ai_addr, found->ai_addrlen);
    if (ok == 0) ok = ::listen(fd, kListenBacklog);
    freeaddrinfo(found);
    if (ok == 0) return fd;
    why = "cannot listen on [" + address + "]:" + service + " (" + std::strerror(errno) + ")";
    if (fd >= 0) close(fd);
    return -1;
}

// Enough file descriptors for every connection the limits allow: the soft
// limit is often 1024 in all.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = kConnections + 64;
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

MHD_Result Admit(void* server, const sockaddr* address, socklen_t)
{
    return static_cast<AlpacaHttpServer*>(server)->admit(address) ? MHD_YES : MHD_NO;
}

void NotifyConnection(void* server, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
{
    auto* self = static_cast<AlpacaHttpServer*>(server);
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        self->connectionOpened(connection);
    else
        self->connectionClosed(connection);
}

MHD_Result Handle(void* server, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char* uploadData, size_t* uploadSize, void** requestState)
{
    return static_cast<AlpacaHttpServer*>(server)->handle(connection, url, method, uploadData, uploadSize,
                                                          requestState) != 0
               ? MHD_YES
               : MHD_NO;
}

void Log(void* problems, const char* format, va_list arguments)
{
    char text[300];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // The format is the kind: its numbers and addresses vary, its words do not.
    static_cast<ProblemLog*>(problems)->tellServer(format, line);
}

MHD_Result CollectArgument(void* target, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<std::vector<std::pair<std::string, std::string>>*>(target)->emplace_back(
        key != nullptr ? key : "", value != nullptr ? value : "");
    return MHD_YES;
}

MHD_Result CollectFormField(void* target, MHD_ValueKind, const char* key, const char*, const char*,
                            const char*, const char* data, uint64_t offset, size_t size)
{
    auto& params = *static_cast<std::vector<std::pair<std::string, std::string>>*>(target);
    // A long value comes in pieces, each after the first at its offset.
    if (offset > 0 && !params.empty() && params.back().first == key)
        params.back().second.append(data, size);
    else
        params.emplace_back(key != nullptr ? key : "", std::string(data != nullptr ? data : "", size));
    return MHD_YES;
}

struct HeaderSize {
    std::size_t count = 0;
    std::size_t bytes = 0;
};

MHD_Result CountHeader(void* target, MHD_ValueKind, const char* key, const char* value)
{
    auto& size = *static_cast<HeaderSize*>(target);
    ++size.count;
    // As sent: "Name: value\r\n".
    size.bytes += std::strlen(key) + (value != nullptr ? std::strlen(value) : 0) + 4;
    return MHD_YES;
}

} // namespace

struct AlpacaHttpServer::PendingConnect {
    MHD_Connection* connection = nullptr;
    Clock::time_point deadline;
    bool done = false;
    bool connected = false;
};

struct AlpacaHttpServer::Request {
    std::string method;
    std::string url;
    std::string body;
    PendingConnect* pending = nullptr;
    std::uint32_t id = 0;
};

AlpacaHttpServer::AlpacaHttpServer(IndiFocuserLink& link, BridgeIdentity identity)
    : m_link(link)
    , m_identity(std::move(identity))
    , m_streams(link)
    , m_connections(kConnections, kConnectionsPerAddress, kHeadersWithin)
    , m_clients(kConnectPatience)
{
    m_link.setReadoutListener([this] { m_streams.changed(); });
}

AlpacaHttpServer::~AlpacaHttpServer()
{
    stop();
}

std::string AlpacaHttpServer::listen(const std::vector<std::string>& addresses, int port)
{
    RaiseDescriptorLimit();
    std::vector<std::string> wanted = addresses;
    std::string why;
    std::vector<int> sockets;
    if (wanted.empty()) {
        // Every address of both families on one socket; IPv4 alone where the
        // machine has no IPv6.
        int fd = ListeningSocket("::", port, why);
        if (fd < 0 && (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL))
            fd = ListeningSocket("0.0.0.0", port, why);
        if (fd < 0) return why;
        sockets.push_back(fd);
    }
    for (const auto& address : wanted) {
        const int fd = ListeningSocket(address, port, why);
        if (fd < 0) {
            for (const int open : sockets)
                close(open);
            return why;
        }
        sockets.push_back(fd);
    }
    for (const int fd : sockets) {
        // What libmicrohttpd enforces itself: the memory of one connection
        // (the request's headers live in it: headers far beyond our limit get
        // its own 431, or 414 for a request line), the idle time of a
        // connection (reset by every byte, so it cannot see a client that
        // sends its headers a byte a second: the table's deadline does), and
        // its own count of connections, set above ours so that it never
        // stops accepting and leaves clients waiting in the backlog.
        const auto completed =
            +[](void* server, MHD_Connection* connection, void** requestState, MHD_RequestTerminationCode) {
                delete static_cast<Request*>(*requestState);
                *requestState = nullptr;
                static_cast<AlpacaHttpServer*>(server)->requestDone(connection);
            };
        MHD_Daemon* daemon = MHD_start_daemon(
            MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME, 0, &Admit, this,
            &Handle, this,
            // The logger first, or libmicrohttpd writes to standard error before it knows of it.
            MHD_OPTION_EXTERNAL_LOGGER, &Log, &m_problems, MHD_OPTION_LISTEN_SOCKET, fd,
            MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(kConnections + 16),
            // A page more than twice the headers: libmicrohttpd maps a pool over
            // 32 KiB of its own and unmaps it when the connection ends, where a
            // smaller one comes from the heap, which a crowd of connections opened
            // and ended again leaves fragmented (27 MB at the peak, 18 MB so).
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(2 * kHeaderBytes + 4096),
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kHeadersWithin.count()),
            MHD_OPTION_NOTIFY_CONNECTION, &NotifyConnection, this, MHD_OPTION_NOTIFY_COMPLETED, completed,
            this, MHD_OPTION_END);
        if (daemon == nullptr) {
            close(fd);
            stop();
            return "the HTTP server did not start";
        }
        m_daemons.push_back(daemon);
    }
    m_streams.start();
    m_lateConnectionsThread = std::thread([this] { endLateConnections(); });
    m_driverWaitThread = std::thread([this] { waitForDriver(); });
    return {};
}

void AlpacaHttpServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The waiting thread answers its suspended connections first: a daemon
    // must not stop with one suspended.
    if (m_driverWaitThread.joinable()) m_driverWaitThread.join();
    if (m_lateConnectionsThread.joinable()) m_lateConnectionsThread.join();
    m_streams.stop();
    // Each closes its listening socket.
    for (MHD_Daemon* daemon : m_daemons)
        MHD_stop_daemon(daemon);
    m_daemons.clear();
}

bool AlpacaHttpServer::admit(const sockaddr* address)
{
    const std::string text = AddressText(address);
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(m_mutex);
        refusal = m_connections.refusal(text);
    }
    if (!refusal) return true;
    m_problems.tell(*refusal, "a connection from " + text + " was closed at once");
    return false;
}

void AlpacaHttpServer::connectionOpened(MHD_Connection* connection)
{
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const int fd = info != nullptr ? info->connect_fd : -1;
    const std::string address = ClientAddress(connection);
    std::lock_guard lock(m_mutex);
    m_connections.opened(connection, fd, address, Clock::now());
}

void AlpacaHttpServer::connectionClosed(MHD_Connection* connection)
{
    // Before libmicrohttpd closes the socket: the late-headers thread, which
    // ends sockets under the same lock, never touches a number used again.
    std::lock_guard lock(m_mutex);
    m_connections.closed(connection);
    m_clients.connectionClosed(ConnectionKey(connection));
}

void AlpacaHttpServer::requestDone(MHD_Connection* connection)
{
    std::lock_guard lock(m_mutex);
    m_connections.answered(connection, Clock::now());
}

void AlpacaHttpServer::endLateConnections()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, kLateCheck, [this] { return m_stopping; })) {
        const auto late = m_connections.late(Clock::now());
        for (const int fd : late)
            // libmicrohttpd sees the end on its next pass and closes the connection.
            shutdown(fd, SHUT_RDWR);
        if (!late.empty())
            m_problems.tell("headers not whole within " + std::to_string(kHeadersWithin.count()) + " s",
                            "a connection was closed");
    }
}

void AlpacaHttpServer::waitForDriver()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Looked at again and again only while a Connected=true waits.
        m_wake.wait_for(lock, kConnectCheck, [this] { return m_stopping || !m_pendingConnects.empty(); });
        if (m_pendingConnects.empty()) {
            if (m_stopping) return;
            continue;
        }
        lock.unlock();
        const FocuserView view = m_link.view();
        lock.lock();
        const bool connected = view.serverLinked && view.driverConnected;
        const auto now = Clock::now();
        std::vector<MHD_Connection*> done;
        for (auto it = m_pendingConnects.begin(); it != m_pendingConnects.end();) {
            PendingConnect& pending = **it;
            if (!connected && now < pending.deadline && !m_stopping) {
                ++it;
                continue;
            }
            pending.done = true;
            pending.connected = connected;
            done.push_back(pending.connection);
            it = m_pendingConnects.erase(it);
        }
        // Resumed without our lock: libmicrohttpd may hold its own while it
        // tells us of a closed connection, which takes ours.
        lock.unlock();
        for (MHD_Connection* connection : done)
            MHD_resume_connection(connection);
        lock.lock();
        if (!m_stopping && !m_pendingConnects.empty()) m_wake.wait_for(lock, kConnectCheck);
    }
}

int AlpacaHttpServer::refuse(MHD_Connection* connection, int status, const std::string& kind,
                             const std::string& example)
{
    m_problems.tell(kind, example);
    const std::string text = "Refused: " + kind + ".\n";
    MHD_Response* response =
        MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    // What follows on this connection is not read: it ends after the answer.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

int AlpacaHttpServer::handle(MHD_Connection* connection, const char* url, const char* method,
                             const char* uploadData, std::size_t* uploadSize, void** requestState)
{
    auto* request = static_cast<Request*>(*requestState);
    if (request == nullptr) {
        // The first call: the request's headers are whole.
        {
            std::lock_guard lock(m_mutex);
            m_connections.requestBegun(connection);
        }
        const std::string example = std::string(method) + " " + url;
        HeaderSize headers;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &CountHeader, &headers);
        if (headers.count > kHeaders) return refuse(connection, 431, "too many header lines", example);
        if (headers.bytes > kHeaderBytes) return refuse(connection, 431, "headers too large", example);
        if (const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            length != nullptr && std::strtoull(length, nullptr, 10) > kBodyBytes)
            return refuse(connection, 413, "body too large", example);
        request = new Request{method, url, {}, nullptr, 0};
        *requestState = request;
        return 1;
    }
    if (*uploadSize != 0) {
        // Only a chunked body can grow past the limit here: its length was
        // not told. The connection is ended at once, nothing more is read.
        if (request->body.size() + *uploadSize > kBodyBytes) {
            m_problems.tell("body too large", request->method + " " + request->url + " (chunked)");
            return 0;
        }
        request->body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return 1;
    }
    return answer(connection, *request);
}

bool AlpacaHttpServer::answerPage(MHD_Connection* connection, const Request& request, int& queued)
{
    const bool get = request.method == "GET";
    if (!get && request.method != "HEAD") return false;
    MHD_Response* response = nullptr;
    if (get && request.url == ReadoutPage::kEventsPath) {
        response = m_streams.open(connection);
        if (response == nullptr) return false;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
    } else if (const PageFile* file = m_page.find(request.url)) {
        response = MHD_create_response_from_buffer(file->body.size(), const_cast<char*>(file->body.data()),
                                                   MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, file->contentType.c_str());
    } else {
        return false;
    }
    MHD_add_response_header(response, "Content-Security-Policy", ReadoutPage::kContentSecurityPolicy);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    // A new program's page is taken at once, never an old one from a cache.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    queued = MHD_queue_response(connection, MHD_HTTP_OK, response) == MHD_YES;
    MHD_destroy_response(response);
    return true;
}

int AlpacaHttpServer::answer(MHD_Connection* connection, Request& request)
{
    if (int queued = 0; request.pending == nullptr && answerPage(connection, request, queued)) return queued;
    // HEAD is answered as GET; libmicrohttpd leaves the body out.
    AlpacaRequest alpaca{request.method == "HEAD" ? std::string("GET") : request.method, request.url, {}};
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectArgument, &alpaca.params);
    if (!request.body.empty()) {
        // A form body (Alpaca's PUT): libmicrohttpd decodes it; any other kind has no parameters for us.
        if (MHD_PostProcessor* form =
                MHD_create_post_processor(connection, 1024, &CollectFormField, &alpaca.params)) {
            MHD_post_process(form, request.body.data(), request.body.size());
            MHD_destroy_post_processor(form);
        }
    }
    const ClientIds ids = ReadClientIds(alpaca);
    const std::string client = ClientKey(FindParameter(alpaca, "ClientID").has_value() && ids.error.empty(),
                                         ids.clientId, ConnectionKey(connection));

    AlpacaReply reply;
    if (request.pending != nullptr) {
        // Back from waiting for the driver.
        const bool connected = request.pending->connected;
        delete request.pending;
        request.pending = nullptr;
        const FocuserView view = m_link.view();
        reply = AnswerRequest(alpaca, view, m_identity, request.id);
        if (!connected)
            reply = NotConnectedReply(alpaca,
                                      view.serverLinked
                                          ? "The INDI driver " + m_identity.deviceName +
                                                " did not connect to the readout unit (is its port set?)."
                                          : "indiserver at " + m_identity.indiAddress +
                                                " does not answer; the bridge connects again by itself.",
                                      request.id);
    } else {
        request.id = ++m_serverTransactionId;
        FocuserView view = m_link.view();
        {
            std::lock_guard lock(m_mutex);
            view.attached = m_clients.attached(client);
            view.connecting = m_clients.connecting(client, Clock::now());
        }
        reply = AnswerRequest(alpaca, view, m_identity, request.id);
        const bool linked = view.serverLinked && view.driverConnected;
        bool wait = false;
        {
            std::lock_guard lock(m_mutex);
            switch (reply.action) {
            case LinkAction::None: break;
            case LinkAction::Detach: m_clients.detach(client); break;
            case LinkAction::StartAttach: m_clients.attach(client, Clock::now(), !linked); break;
            case LinkAction::Attach:
                m_clients.attach(client, Clock::now(), false);
                wait = !linked && !m_stopping;
                break;
            }
        }
        if ((reply.action == LinkAction::Attach || reply.action == LinkAction::StartAttach) && !linked)
            m_link.startConnectingDriver();
        switch (reply.command.kind) {
        case FocuserCommand::Kind::None: break;
        case FocuserCommand::Kind::MoveTo: m_link.moveTo(reply.command.target); break;
        case FocuserCommand::Kind::Halt: m_link.halt(); break;
        }
        if (wait) {
            // Suspended before the waiting thread can see it, so that it never
            // resumes a connection that is not suspended.
            MHD_suspend_connection(connection);
            request.pending = new PendingConnect{connection, Clock::now() + kConnectPatience};
            {
                std::lock_guard lock(m_mutex);
                m_pendingConnects.push_back(request.pending);
            }
            m_wake.notify_all();
            return 1;
        }
    }
    if (!reply.problem.empty()) m_problems.tell(reply.problem, request.method + " " + request.url);
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(reply.httpStatus), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}
