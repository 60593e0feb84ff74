#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/types.h>

class IndiFocuserLink;
struct MHD_Connection;
struct MHD_Response;

// The readout page's live updates as Server-Sent Events, one stream per page.
// A stream with nothing to send is a suspended libmicrohttpd connection: it
// costs no thread and no wake-up. One thread looks at the link when it says
// something changed, and four times a second for a reading that went stale,
// and resumes the streams only when the update differs from the last one
// (and every few seconds for a ping, by which a page knows its link is alive).
class ReadoutStreams {
public:
    explicit ReadoutStreams(IndiFocuserLink& link);
    ~ReadoutStreams();
    ReadoutStreams(const ReadoutStreams&) = delete;
    ReadoutStreams& operator=(const ReadoutStreams&) = delete;

    void start();
    // Ends every stream; before the daemons stop, which must not find one suspended.
    void stop();
    // From any thread: something the page shows may have changed.
    void changed();

    // The response of a new stream on that connection, to queue; null when
    // the bridge is stopping.
    MHD_Response* open(MHD_Connection* connection);

private:
    struct Stream;
    static ssize_t Read(void* stream, std::uint64_t position, char* buffer, std::size_t size);
    static void Free(void* stream);
    ssize_t read(Stream& stream, char* buffer, std::size_t size);
    bool hasWork(const Stream& stream) const;
    void run();
    void resumeDue(std::unique_lock<std::mutex>& lock, bool all);

    IndiFocuserLink& m_link;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_dirty = true;
    std::string m_update; // the last update, without the reading's age
    std::uint64_t m_version = 0;
    std::uint64_t m_pings = 0;
    std::optional<std::chrono::steady_clock::time_point> m_readingArrived;
    std::list<Stream*> m_streams;
    std::thread m_thread;
};
