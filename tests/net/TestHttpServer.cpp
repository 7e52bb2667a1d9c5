#include "net/TestHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSliceMilliseconds = 20;
// Only idle slices count towards this budget, so a client that keeps trickling bytes can take
// longer.
constexpr int kRequestWaitMilliseconds = 5000;
constexpr int kCloseWaitMilliseconds = 30000;

// Port 0 lets the kernel pick a free port, which getsockname reads back. A negative backlog skips
// listen. If any step fails, it closes the socket, returns -1 and leaves port unchanged.
int listenOnLoopback(uint16_t& port, int backlog) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        (backlog >= 0 && listen(s, backlog) != 0) ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(s);
        return -1;
    }
    port = ntohs(address.sin_port);
    return s;
}

// A timeout and a poll error both give false. Poll also reports hang-ups, so a closed peer shows
// as readable and the following recv returns 0.
bool readable(int s, int milliseconds) {
    pollfd entry{s, POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

}  // namespace

// Sends in non-blocking pieces, waiting up to one slice for POLLOUT before each try and retrying
// on EAGAIN or EINTR. Any other error marks the client gone for this call and every later one.
// MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool TestHttpServer::Connection::send(const std::string& bytes) {
    size_t done = 0;
    while (!m_clientGone && done < bytes.size()) {
        if (m_stopping) return false;
        pollfd entry{m_socket, POLLOUT, 0};
        if (poll(&entry, 1, kSliceMilliseconds) <= 0) continue;
        const ssize_t sent = ::send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) done += static_cast<size_t>(sent);
        else if (sent < 0 && errno != EAGAIN && errno != EINTR) m_clientGone = true;
    }
    return !m_clientGone;
}

void TestHttpServer::Connection::sendForever(const std::string& bytes, int pauseMilliseconds) {
    while (!m_stopping && send(bytes)) {
        if (pauseMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
    }
}

void TestHttpServer::Connection::shutdownSending() { shutdown(m_socket, SHUT_WR); }

// If the listener fails, no thread starts and m_port stays 0.
TestHttpServer::TestHttpServer(Behaviour behaviour) : m_behaviour(std::move(behaviour)) {
    m_listener = listenOnLoopback(m_port, 16);
    if (m_listener >= 0) m_thread = std::thread(&TestHttpServer::serve, this);
}

TestHttpServer::~TestHttpServer() {
    m_stopping = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) close(m_listener);
}

TestHttpServer::Behaviour TestHttpServer::respond(const std::string& response) {
    return [response](Connection& connection, const std::string&) { connection.send(response); };
}

std::string TestHttpServer::okResponse(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// serveConnection copies the behaviour under the lock, so the change applies from the next
// connection.
void TestHttpServer::setBehaviour(Behaviour behaviour) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_behaviour = std::move(behaviour);
}

std::string TestHttpServer::lastRequest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRequest;
}

int TestHttpServer::connections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

bool TestHttpServer::waitForClientCloses(int count, int timeoutMilliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                              [&] { return m_clientCloses >= count; });
}

void TestHttpServer::serve() {
    while (!m_stopping) {
        if (!readable(m_listener, kSliceMilliseconds)) continue;
        const int s = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        serveConnection(s);
        close(s);
    }
}

// A request that timed out without its blank line still reaches the behaviour with whatever was
// read. Body bytes that arrive in the same recv stay in the string.
void TestHttpServer::serveConnection(int s) {
    std::string request;
    char buffer[4096];
    bool clientGone = false;
    for (int waited = 0; request.find("\r\n\r\n") == std::string::npos && waited < kRequestWaitMilliseconds;) {
        // The caller still closes the socket; nothing is recorded or counted.
        if (m_stopping) return;
        if (!readable(s, kSliceMilliseconds)) {
            waited += kSliceMilliseconds;
            continue;
        }
        const ssize_t count = recv(s, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            clientGone = true;
            break;
        }
        request.append(buffer, static_cast<size_t>(count));
    }
    Behaviour behaviour;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastRequest = request;
        ++m_connections;
        behaviour = m_behaviour;
    }
    Connection connection(s, m_stopping);
    if (!clientGone && behaviour) behaviour(connection, request);
    // Keeps a loss seen by send, so it is counted without entering the drain loop.
    clientGone = clientGone || connection.clientGone();

    // The client must close its end: read (and drop) until it does.
    for (int waited = 0; !clientGone && !m_stopping && waited < kCloseWaitMilliseconds;) {
        if (!readable(s, kSliceMilliseconds)) {
            waited += kSliceMilliseconds;
            continue;
        }
        clientGone = recv(s, buffer, sizeof(buffer), 0) <= 0;
    }
    // Connections given up on by stop or by the close timeout are not counted.
    if (clientGone) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_clientCloses;
        m_changed.notify_all();
    }
}

// The socket is bound without listen and closed at once, so a connect to the port is refused while
// nothing else takes it. Returns 0 if binding fails.
uint16_t unusedLoopbackPort() {
    uint16_t port = 0;
    const int s = listenOnLoopback(port, -1);  // bound, never listening
    if (s >= 0) close(s);
    return port;
}
