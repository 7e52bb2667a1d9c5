#pragma once
// TCP client sockets, shared by the HTTP client and the script debugger
// link. Declarations are portable; posix/PosixSockets.cpp implements them
// for Linux, a Winsock version can sit beside it.
//
// Every wait is bounded by a deadline, a point on the clock of
// getPerformanceCounter(): see deadlineAfterMilliseconds. A deadline that has
// passed still lets a call use what is ready at once; kNoDeadline waits as
// long as it takes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;
constexpr uint64_t kNoDeadline = UINT64_MAX;
// Longest host name connectSocket resolves.
constexpr size_t kMaxHostNameLength = 256;

enum class SocketStatus {
    Ok,        // done (connected, sent, or some bytes received)
    Closed,    // the peer closed the connection (receive only)
    TimedOut,  // the deadline passed first
    Failed,    // any other failure
};

// The point `milliseconds` from now.
uint64_t deadlineAfterMilliseconds(unsigned milliseconds);
// Milliseconds left until `deadline` (0 once it has passed).
unsigned millisecondsUntil(uint64_t deadline);

// Prepares the host's socket library once per process (nothing to start on
// POSIX; the flag is kept for the Winsock version). False when it failed.
bool startSockets();

// A new TCP socket, or kInvalidSocket.
SocketHandle createTcpSocket();

// Resolves `host` (at most kMaxHostNameLength characters) and connects to its
// first IPv4 address at `port`. Resolving and connecting both end by
// `deadline`. The socket is left non-blocking; every later wait goes through
// sendAll and receiveSome.
SocketStatus connectSocket(SocketHandle socket, const std::string& host, uint16_t port, uint64_t deadline);

// Sends all `size` bytes, waiting while the peer's window is full.
SocketStatus sendAll(SocketHandle socket, const void* data, size_t size, uint64_t deadline);

// Sends what the socket takes now, without waiting: `sent` is the count
// (0 when its buffer is full). Failed when the connection is gone.
SocketStatus sendSome(SocketHandle socket, const void* data, size_t size, size_t& sent);

// Waits until bytes arrive and stores up to `capacity` of them; `received`
// is their count when the result is Ok.
SocketStatus receiveSome(SocketHandle socket, void* buffer, size_t capacity, size_t& received, uint64_t deadline);

// Closes the socket (nothing for kInvalidSocket).
void closeSocket(SocketHandle socket);

}  // namespace platform
