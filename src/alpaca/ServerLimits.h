#pragma once

#include <chrono>
#include <cstddef>

// What one client, or all of them together, may take of the bridge. A client
// over a limit is refused at once (a status or a closed connection), never
// kept waiting, so that the one ordinary client polling the position is always
// served. The bridge runs on small computers beside the mount: these bound its
// memory to a few MiB whatever arrives.
namespace ServerLimits {
// Open connections in all, and from one client address.
constexpr std::size_t kConnections = 1024;
constexpr std::size_t kConnectionsPerAddress = 64;
// A request's header lines, and their bytes together (431 beyond either).
constexpr std::size_t kHeaders = 100;
constexpr std::size_t kHeaderBytes = 16 * 1024;
// A request body: Alpaca forms are a few dozen bytes (413 beyond).
constexpr std::size_t kBodyBytes = 64 * 1024;
// From a connection's start, or from its last answer, until the next
// request's headers are whole; a connection idle this long is closed too.
constexpr std::chrono::seconds kHeadersWithin{5};
// Connections the kernel holds before the event thread accepts them (the
// kernel caps it at net.core.somaxconn, 4096 on Debian 12). A burst of
// thousands of connections at once, such as a crowd opening together, then
// waits in the queue for an accept and a refusal; with a short queue the
// kernel drops the next client's SYN instead, and that client, an ordinary
// one among them, waits a second for its retry.
constexpr int kListenBacklog = 4096;
} // namespace ServerLimits
