#pragma once
// A loopback HTTP server for tests and benchmarks: one thread serving one
// connection at a time with the behaviour set last. After the behaviour it
// waits for the client to close the connection and counts that close.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TestHttpServer {
public:
    // One accepted connection as a behaviour sees it.
    class Connection {
    public:
        Connection(int socket, const std::atomic<bool>& stopping) : m_socket(socket), m_stopping(stopping) {}
        // False once the client has gone (or the server is stopping).
        bool send(const std::string& bytes);
        // Sends `bytes` again and again, pausing between sends, until the
        // client goes.
        void sendForever(const std::string& bytes, int pauseMilliseconds = 0);
        // Ends our side of the connection (an early close).
        void shutdownSending();
        bool clientGone() const { return m_clientGone; }

    private:
        int m_socket;
        const std::atomic<bool>& m_stopping;
        bool m_clientGone = false;
    };
    // Gets the request as read up to its blank line.
    using Behaviour = std::function<void(Connection&, const std::string& request)>;

    explicit TestHttpServer(Behaviour behaviour = nullptr);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Sends `response` and leaves the rest to the client.
    static Behaviour respond(const std::string& response);
    // "HTTP/1.1 200 OK" with a Content-Length framed body.
    static std::string okResponse(const std::string& body);

    uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const;
    void setBehaviour(Behaviour behaviour);

    std::string lastRequest() const;
    int connections() const;
    // Waits until `count` connections in all have been closed by the client.
    bool waitForClientCloses(int count, int timeoutMilliseconds);

private:
    void serve();
    void serveConnection(int socket);

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Behaviour m_behaviour;
    std::string m_lastRequest;
    int m_connections = 0;
    int m_clientCloses = 0;
    std::thread m_thread;
};

// A port on the loopback interface nobody listens on.
uint16_t unusedLoopbackPort();
