// POSIX implementation of the TCP client sockets: non-blocking sockets whose
// every wait is a poll under the caller's deadline, so that a silent peer or
// a slow name service can never hold a caller longer than it allows.
#include "platform/Sockets.h"

#include "platform/Platform.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::atomic<bool> g_socketsStarted{false};

uint64_t nanosecondsNow() {
    const uint64_t ticks = getPerformanceCounter(), frequency = getPerformanceFrequency();
    return ticks / frequency * 1000000000ULL + ticks % frequency * 1000000000ULL / frequency;
}

// poll's timeout for a deadline: -1 waits without end.
int pollTimeout(uint64_t deadline) {
    if (deadline == kNoDeadline) return -1;
    return static_cast<int>(std::min<unsigned>(millisecondsUntil(deadline), INT_MAX));
}

// Waits until `events` are ready on the socket or it has an error (which
// `ready` then holds, for the caller's next call to report).
SocketStatus waitFor(SocketHandle socket, short events, uint64_t deadline, short* ready = nullptr) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int timeout = pollTimeout(deadline);
        const int count = poll(&entry, 1, timeout);
        if (count > 0) {
            if (ready) *ready = entry.revents;
            return SocketStatus::Ok;
        }
        if (count == 0) {
            // poll may wake a little early; only a passed deadline counts.
            if (timeout == 0 || millisecondsUntil(deadline) == 0) return SocketStatus::TimedOut;
            continue;
        }
        if (errno != EINTR) return SocketStatus::Failed;
    }
}

// A name lookup still running when its caller gave up: the resolver keeps
// writing into the request, so it lives until the lookup ends and is freed by
// a later call.
struct Lookup {
    std::string host;
    addrinfo hints{};
    gaicb request{};
};

std::mutex g_abandonedMutex;
std::vector<Lookup*> g_abandonedLookups;

void freeLookup(Lookup* lookup) {
    if (lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
    delete lookup;
}

void freeFinishedLookups() {
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    auto finished = std::stable_partition(g_abandonedLookups.begin(), g_abandonedLookups.end(),
                                          [](Lookup* l) { return gai_error(&l->request) == EAI_INPROGRESS; });
    std::for_each(finished, g_abandonedLookups.end(), freeLookup);
    g_abandonedLookups.erase(finished, g_abandonedLookups.end());
}

void abandonLookup(Lookup* lookup) {
    gai_cancel(&lookup->request);
    if (gai_error(&lookup->request) != EAI_INPROGRESS) {
        freeLookup(lookup);
        return;
    }
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    g_abandonedLookups.push_back(lookup);
}

// The first IPv4 address of `host`. Numeric addresses need no lookup; names
// go to the name service in the background so the deadline holds.
SocketStatus resolveIPv4(const std::string& host, uint64_t deadline, in_addr& address) {
    if (host.empty() || host.size() > kMaxHostNameLength) return SocketStatus::Failed;
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return SocketStatus::Ok;
    freeFinishedLookups();

    auto* lookup = new Lookup;
    lookup->host = host;
    lookup->hints.ai_family = AF_INET;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* requests[1] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) {
        delete lookup;
        return SocketStatus::Failed;
    }
    while (gai_error(&lookup->request) == EAI_INPROGRESS) {
        if (deadline != kNoDeadline && millisecondsUntil(deadline) == 0) {
            abandonLookup(lookup);
            return SocketStatus::TimedOut;
        }
        const unsigned left = millisecondsUntil(deadline);
        const timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
        gai_suspend(requests, 1, deadline == kNoDeadline ? nullptr : &wait);
    }
    SocketStatus status = SocketStatus::Failed;
    const addrinfo* first = lookup->request.ar_result;
    if (gai_error(&lookup->request) == 0 && first && first->ai_family == AF_INET) {
        address = reinterpret_cast<const sockaddr_in*>(first->ai_addr)->sin_addr;
        status = SocketStatus::Ok;
    }
    freeLookup(lookup);
    return status;
}

}  // namespace

uint64_t deadlineAfterMilliseconds(unsigned milliseconds) {
    return nanosecondsNow() + static_cast<uint64_t>(milliseconds) * 1000000ULL;
}

unsigned millisecondsUntil(uint64_t deadline) {
    if (deadline == kNoDeadline) return UINT_MAX;
    const uint64_t now = nanosecondsNow();
    if (now >= deadline) return 0;
    // Rounded up: a wait of 0 ms before the deadline would spin.
    return static_cast<unsigned>(std::min<uint64_t>((deadline - now + 999999ULL) / 1000000ULL, UINT_MAX));
}

bool startSockets() {
    g_socketsStarted.store(true);
    return true;
}

SocketHandle createTcpSocket() {
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return handle < 0 ? kInvalidSocket : handle;
}

namespace {

// A connection to a local port nobody listens on can be made to itself,
// when the system picks that same port as the local end (TCP's
// simultaneous open). Such a "peer" is no peer.
bool isSelfConnection(SocketHandle socket) {
    sockaddr_in local{}, remote{};
    socklen_t localLength = sizeof(local), remoteLength = sizeof(remote);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0)
        return false;
    return local.sin_port == remote.sin_port && local.sin_addr.s_addr == remote.sin_addr.s_addr;
}

}  // namespace

SocketStatus connectSocket(SocketHandle socket, const std::string& host, uint16_t port, uint64_t deadline) {
    if (socket == kInvalidSocket) return SocketStatus::Failed;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    const SocketStatus resolved = resolveIPv4(host, deadline, address.sin_addr);
    if (resolved != SocketStatus::Ok) return resolved;

    int nonBlocking = 1;
    if (ioctl(socket, FIONBIO, &nonBlocking) != 0) return SocketStatus::Failed;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return isSelfConnection(socket) ? SocketStatus::Failed : SocketStatus::Ok;
    if (errno != EINPROGRESS && errno != EINTR) return SocketStatus::Failed;

    // Writable without an error condition: connected.
    short ready = 0;
    const SocketStatus waited = waitFor(socket, POLLOUT, deadline, &ready);
    if (waited != SocketStatus::Ok) return waited;
    if ((ready & (POLLERR | POLLHUP)) != 0 || (ready & POLLOUT) == 0) return SocketStatus::Failed;
    return isSelfConnection(socket) ? SocketStatus::Failed : SocketStatus::Ok;
}

SocketStatus sendAll(SocketHandle socket, const void* data, size_t size, uint64_t deadline) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE.
        const ssize_t sent = send(socket, next, size, MSG_NOSIGNAL);
        if (sent > 0) {
            next += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const SocketStatus waited = waitFor(socket, POLLOUT, deadline);
            if (waited != SocketStatus::Ok) return waited;
            continue;
        }
        return SocketStatus::Failed;
    }
    return SocketStatus::Ok;
}

SocketStatus sendSome(SocketHandle socket, const void* data, size_t size, size_t& sent) {
    sent = 0;
    for (;;) {
        const ssize_t count = send(socket, data, size, MSG_NOSIGNAL);
        if (count >= 0) {
            sent = static_cast<size_t>(count);
            return SocketStatus::Ok;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return SocketStatus::Ok;
        return SocketStatus::Failed;
    }
}

SocketStatus receiveSome(SocketHandle socket, void* buffer, size_t capacity, size_t& received, uint64_t deadline) {
    received = 0;
    for (;;) {
        // Waiting first: bytes are seldom there before we ask, and an
        // answer that is costs poll nothing.
        const SocketStatus waited = waitFor(socket, POLLIN, deadline);
        if (waited != SocketStatus::Ok) return waited;
        const ssize_t count = recv(socket, buffer, capacity, 0);
        if (count > 0) {
            received = static_cast<size_t>(count);
            return SocketStatus::Ok;
        }
        if (count == 0) return capacity == 0 ? SocketStatus::Ok : SocketStatus::Closed;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return SocketStatus::Failed;
    }
}

void closeSocket(SocketHandle socket) {
    if (socket != kInvalidSocket) close(socket);
}

}  // namespace platform
