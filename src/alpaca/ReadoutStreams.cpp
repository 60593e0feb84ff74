#include "ReadoutStreams.h"

#include "IndiFocuserLink.h"
#include "ReadoutEvent.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A reading goes stale without a word from the driver: looked for this often.
constexpr std::chrono::milliseconds kStaleCheck{250};
// A page that hears nothing for a few of these takes its link for lost.
constexpr std::chrono::seconds kPingEvery{10};
// How soon a page's browser asks again after the bridge went away.
constexpr const char* kStreamStart = "retry: 1000\n\n";
constexpr const char* kPing = "event: ping\ndata: \n\n";

} // namespace

struct ReadoutStreams::Stream {
    MHD_Connection* connection = nullptr;
    ReadoutStreams* owner = nullptr;
    bool suspended = false;
    std::uint64_t sentVersion = 0;
    std::uint64_t sentPings = 0;
    std::string out;
    std::size_t outSent = 0;
};

ReadoutStreams::ReadoutStreams(IndiFocuserLink& link)
    : m_link(link)
{
}

ReadoutStreams::~ReadoutStreams()
{
    stop();
}

void ReadoutStreams::start()
{
    m_thread = std::thread([this] { run(); });
}

void ReadoutStreams::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ReadoutStreams::changed()
{
    {
        std::lock_guard lock(m_mutex);
        m_dirty = true;
    }
    m_wake.notify_all();
}

MHD_Response* ReadoutStreams::open(MHD_Connection* connection)
{
    auto* stream = new Stream{connection, this, false, 0, 0, kStreamStart, 0};
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            delete stream;
            return nullptr;
        }
        m_streams.push_back(stream);
    }
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1024, &ReadoutStreams::Read,
                                                               stream, &ReadoutStreams::Free);
    if (response == nullptr) Free(stream);
    return response;
}

ssize_t ReadoutStreams::Read(void* stream, std::uint64_t, char* buffer, std::size_t size)
{
    auto& self = *static_cast<Stream*>(stream);
    return self.owner->read(self, buffer, size);
}

void ReadoutStreams::Free(void* stream)
{
    auto* self = static_cast<Stream*>(stream);
    {
        std::lock_guard lock(self->owner->m_mutex);
        self->owner->m_streams.remove(self);
    }
    delete self;
}

bool ReadoutStreams::hasWork(const Stream& stream) const
{
    return m_stopping || stream.outSent < stream.out.size() || stream.sentVersion != m_version ||
           stream.sentPings != m_pings;
}

ssize_t ReadoutStreams::read(Stream& stream, char* buffer, std::size_t size)
{
    std::unique_lock lock(m_mutex);
    if (stream.outSent >= stream.out.size()) {
        stream.out.clear();
        stream.outSent = 0;
        if (m_stopping) return MHD_CONTENT_READER_END_OF_STREAM;
        if (stream.sentVersion != m_version) {
            std::optional<double> age;
            if (m_readingArrived)
                age = std::chrono::duration<double>(Clock::now() - *m_readingArrived).count();
            stream.out = "data: " + WithReadingAge(m_update, age) + "\n\n";
            stream.sentVersion = m_version;
            stream.sentPings = m_pings;
        } else if (stream.sentPings != m_pings) {
            stream.out = kPing;
            stream.sentPings = m_pings;
        }
    }
    if (stream.outSent < stream.out.size()) {
        const std::size_t n = std::min(size, stream.out.size() - stream.outSent);
        std::memcpy(buffer, stream.out.data() + stream.outSent, n);
        stream.outSent += n;
        return static_cast<ssize_t>(n);
    }
    // Nothing to send: the connection waits, suspended, for the next update.
    // Suspended before the thread can see it, so that it never resumes one
    // that is not; resumed here at once if an update came meanwhile.
    lock.unlock();
    MHD_suspend_connection(stream.connection);
    lock.lock();
    const bool due = hasWork(stream);
    stream.suspended = !due;
    lock.unlock();
    if (due) MHD_resume_connection(stream.connection);
    return 0;
}

void ReadoutStreams::resumeDue(std::unique_lock<std::mutex>& lock, bool all)
{
    std::vector<MHD_Connection*> due;
    for (Stream* stream : m_streams) {
        if (!stream->suspended || !(all || hasWork(*stream))) continue;
        stream->suspended = false;
        due.push_back(stream->connection);
    }
    // Resumed without our lock: libmicrohttpd may hold its own while it calls
    // a stream's reader, which takes ours. A suspended stream cannot be freed
    // meanwhile: its connection is not looked at until it is resumed.
    lock.unlock();
    for (MHD_Connection* connection : due)
        MHD_resume_connection(connection);
    lock.lock();
}

void ReadoutStreams::run()
{
    auto lastPing = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, kStaleCheck, [this] { return m_stopping || m_dirty; });
        if (m_stopping) break;
        m_dirty = false;
        lock.unlock();
        const ReadoutView view = m_link.readout();
        std::string update = ReadoutEventJson(view);
        const auto now = Clock::now();
        lock.lock();
        if (view.readingAgeSeconds)
            m_readingArrived = now - std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(*view.readingAgeSeconds));
        else
            m_readingArrived.reset();
        if (update != m_update) {
            m_update = std::move(update);
            ++m_version;
        }
        if (now - lastPing >= kPingEvery) {
            lastPing = now;
            ++m_pings;
        }
        resumeDue(lock, false);
    }
    resumeDue(lock, true);
}
