// The client against a server of our own on the loopback interface, from
// ordinary responses to servers that stall, drip, flood or lie.
#include "net/HttpClient.h"
#include "net/TestHttpServer.h"

#include "base/util/ILogSink.h"
#include "base/util/Log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Result = HttpClient::Result;
using Connection = TestHttpServer::Connection;
using Clock = std::chrono::steady_clock;

// Per-request deadline in milliseconds, passed to the client through `limits`. The timing checks
// allow it plus one second of slack.
constexpr unsigned kTimeout = 1000;
// Passed to waitForClientCloses in every test that checks the client closed its connections.
constexpr int kCloseWait = 5000;

// The fixture is also a log sink, so every line the client logs during a test lands in `log`.
// Tests compare it with the exact lines expected, and an empty log means nothing was logged.
class HttpClientTest : public ::testing::Test, public ILogSink {
protected:
    // The sink is attached only between SetUp and TearDown.
    void SetUp() override { logger().addSink(this); }
    void TearDown() override { logger().removeSink(this); }
    // Lines accumulate in order, and tests clear `log` between cases themselves.
    void write(const std::string& text) override { log += text; }

    // All requests share one client and one set of limits, so each test also shows that the client
    // keeps working across calls.
    Result get(const std::string& url, std::string& body) { return client.get(url, limits, body); }

    // A plain request that must work after whatever came before.
    void expectNextCallWorks() {
        // Replaces whatever behaviour the previous case left on the server, so a failure here
        // belongs to the client.
        server.setBehaviour(TestHttpServer::respond(TestHttpServer::okResponse("fine")));
        std::string body;
        EXPECT_EQ(get(server.url("/next"), body), Result::Ok);
        EXPECT_EQ(body, "fine");
    }

    TestHttpServer server;
    HttpClient client;
    // The limits are the kTimeout deadline and a 1 MiB (1,048,576-byte) body cap. The 700,000-byte
    // body fits under the cap, and the endless streams exceed it.
    HttpRequestLimits limits{kTimeout, 1024 * 1024};
    std::string log;
};

TEST_F(HttpClientTest, SendsExactlyTheRequestBytes) {
    server.setBehaviour(TestHttpServer::respond(TestHttpServer::okResponse("hello")));
    std::string body;
    EXPECT_EQ(get(server.url("/a?b=1"), body), Result::Ok);
    EXPECT_EQ(body, "hello");
    // The whole request is compared, so an added, missing or reordered header fails the test.
    EXPECT_EQ(server.lastRequest(),
              "GET /a?b=1 HTTP/1.1\r\nUser-Agent: Unknown\r\nAccept: */*\r\nHost: 127.0.0.1\r\nConnection: "
              "close\r\n\r\n");

    // A host name is resolved, and the Host header never carries the port.
    EXPECT_EQ(get("http://localhost:" + std::to_string(server.port()) + "/", body), Result::Ok);
    EXPECT_EQ(body, "hello");
    EXPECT_EQ(server.lastRequest(),
              "GET / HTTP/1.1\r\nUser-Agent: Unknown\r\nAccept: */*\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    // Two requests were made, so two closes by the client must be observed.
    EXPECT_TRUE(server.waitForClientCloses(2, kCloseWait));
    EXPECT_EQ(log, "");
}

TEST_F(HttpClientTest, ReturnsLargeBinaryBodiesWholeInEveryFraming) {
    std::string data(700 * 1000, '\0');
    // Bytes cycle through i·7 mod 251, so NULs and every value below 251 occur. For example, i =
    // 36 gives 252 mod 251 = 1.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 700,000 bytes in 40,000-byte pieces gives 17 full chunks and a last one of 20,000.
    for (size_t offset = 0; offset < data.size(); offset += 40000) {
        const std::string piece = data.substr(offset, 40000);
        char size[16];
        // Chunk sizes are hex, so 40000 is written as "9c40".
        std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    // The zero-size chunk and the empty line after it end the chunked body.
    chunked += "0\r\n\r\n";
    // The same data is served three ways: okResponse's framing, the chunked text built above, and
    // no framing at all, where only the server shutting down its sending side ends the body.
    const TestHttpServer::Behaviour framings[] = {
        TestHttpServer::respond(TestHttpServer::okResponse(data)),
        TestHttpServer::respond(chunked),
        [&](Connection& c, const std::string&) {
            if (c.send("HTTP/1.1 200 OK\r\n\r\n" + data)) c.shutdownSending();
        },
    };
    for (const auto& framing : framings) {
        server.setBehaviour(framing);
        std::string body;
        EXPECT_EQ(get(server.url("/data"), body), Result::Ok);
        // Plain == keeps a mismatch from printing 700 KB, and only the size goes to the message.
        EXPECT_TRUE(body == data) << "got " << body.size() << " bytes";
    }
    EXPECT_EQ(log, "");
}

TEST_F(HttpClientTest, StatusesOutsideSuccessGiveNothing) {
    // A 302 with a Location header counts as a failure too; the redirect is not followed.
    for (const int status : {404, 500, 302}) {
        server.setBehaviour(TestHttpServer::respond("HTTP/1.1 " + std::to_string(status) +
                                                    " Whatever\r\nLocation: /elsewhere\r\nContent-Length: 4\r\n\r\npage"));
        log.clear();
        // The output starts as "stale" to show the client empties it on failure.
        std::string body = "stale";
        EXPECT_EQ(get(server.url("/page"), body), Result::BadStatus);
        EXPECT_EQ(body, "");
        EXPECT_EQ(log, "Error: HTTP status " + std::to_string(status) + " from: 127.0.0.1 (HTTP)\n");
    }
    // One close per status shows failing responses still end with the client closing.
    EXPECT_TRUE(server.waitForClientCloses(3, kCloseWait));
}

TEST_F(HttpClientTest, RefusesUrlsWithControlCharactersWithoutConnecting) {
    std::string body;
    // The CR LF would add a header line, and the space would split the request line.
    EXPECT_EQ(get(server.url("/a\r\nX-Injected: 1"), body), Result::RefusedUrl);
    EXPECT_EQ(get(server.url("/a b"), body), Result::RefusedUrl);
    EXPECT_EQ(log, "Error: HTTP URL with control characters refused: 127.0.0.1 (HTTP)\n"
                   "Error: HTTP URL with control characters refused: 127.0.0.1 (HTTP)\n");
    log.clear();
    // A scheme other than http and a URL without a path are refused silently, unlike control
    // characters.
    EXPECT_EQ(get("https://127.0.0.1:" + std::to_string(server.port()) + "/", body), Result::InvalidUrl);
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(server.port()), body), Result::InvalidUrl);
    EXPECT_EQ(log, "");
    // None of the four refused calls opened a connection.
    EXPECT_EQ(server.connections(), 0);
}

// One misbehaving server, with the result and the exact log line the client must produce for it.
struct HostileCase {
    const char* name;
    TestHttpServer::Behaviour behaviour;
    Result result;
    std::string logLine;
};

TEST_F(HttpClientTest, HostileServersAreCutOffAndTheNextCallWorks) {
    const std::string timedOut = "Error: HTTP request timed out: 127.0.0.1 (HTTP)\n";
    const std::string tooLarge = "Error: HTTP response too large: 127.0.0.1 (HTTP)\n";
    const std::string receiveFailed = "Error: Could receive response (HTTP)\n";
    // The first case does nothing, so the connection stays open and silent.
    const HostileCase cases[] = {
        {"stall before the response", [](Connection&, const std::string&) {}, Result::TimedOut, timedOut},
        {"stall inside the body", TestHttpServer::respond("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"),
         Result::TimedOut, timedOut},
        {"slow drip",
         [](Connection& c, const std::string&) {
             // Bytes keep arriving, yet the result must be TimedOut. The deadline bounds the whole
             // request, not each read.
             if (c.send("HTTP/1.1 200 OK\r\n\r\n")) c.sendForever("x", 20);
         },
         Result::TimedOut, timedOut},
        {"endless headers",
         [](Connection& c, const std::string&) {
             // The headers never end, so the client must hit the size limit rather than wait for
             // the deadline.
             if (c.send("HTTP/1.1 200 OK\r\n")) c.sendForever("X-Filler: 0123456789abcdef\r\n");
         },
         Result::TooLarge, tooLarge},
        {"endless body",
         [](Connection& c, const std::string&) {
             if (c.send("HTTP/1.1 200 OK\r\n\r\n")) c.sendForever(std::string(65536, 'x'));
         },
         Result::TooLarge, tooLarge},
        {"endless chunks",
         [](Connection& c, const std::string&) {
             // Each chunk carries 16,384 (0x4000) bytes, so 64 of them reach the 1 MiB cap.
             if (c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
                 c.sendForever("4000\r\n" + std::string(0x4000, 'c') + "\r\n");
         },
         Result::TooLarge, tooLarge},
        {"huge length", TestHttpServer::respond("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\nxx"),
         Result::TooLarge, tooLarge},
        {"early close",
         [](Connection& c, const std::string&) {
             if (c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial")) c.shutdownSending();
         },
         Result::ReceiveFailed, receiveFailed},
        {"close without a response", [](Connection& c, const std::string&) { c.shutdownSending(); },
         Result::ReceiveFailed, receiveFailed},
        {"malformed chunk size",
         TestHttpServer::respond("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5x\r\nhello\r\n0\r\n\r\n"),
         Result::ReceiveFailed, receiveFailed},
        {"not HTTP", TestHttpServer::respond("SSH-2.0-OpenSSH_9.2\r\n"), Result::ReceiveFailed, receiveFailed},
    };
    // waitForClientCloses takes a running total over the server's life. Each case adds one close
    // for the hostile request and one for the follow-up.
    int closes = 0;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.setBehaviour(c.behaviour);
        log.clear();
        std::string body;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(get(server.url("/hostile"), body), c.result);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Every hostile case must end within the deadline plus a second, whether it ends by
        // timeout, by the cap or by a failure.
        EXPECT_LE(elapsed, kTimeout + 1000);
        EXPECT_EQ(body, "");
        EXPECT_EQ(log, c.logLine);
        EXPECT_TRUE(server.waitForClientCloses(++closes, kCloseWait));
        // Shows no state from the hostile exchange leaks into the next request.
        expectNextCallWorks();
        EXPECT_TRUE(server.waitForClientCloses(++closes, kCloseWait));
    }
}

TEST_F(HttpClientTest, UnreachableServersFailWithinTheTimeout) {
    // Nobody listens: refused at once.
    std::string body;
    // Nothing listens on that port, so the connect is refused at once and reported as
    // ConnectFailed, not TimedOut.
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/", body), Result::ConnectFailed);
    EXPECT_EQ(log, "Error: Could not connect to: 127.0.0.1 (HTTP)\n");

    // A listener whose queue is full drops new connections unanswered: the
    // connect itself must end by the deadline.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // With a backlog of 0, the filler connection below, never accepted, takes the only queue slot.
    ASSERT_EQ(listen(listener, 0), 0);
    // Binding port 0 lets the kernel pick a port, and getsockname reads it back into `address`.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int filler = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    log.clear();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", body), Result::TimedOut);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The lower bound shows the client waited for the deadline instead of giving up early.
    EXPECT_GE(elapsed, kTimeout - 50);
    EXPECT_LE(elapsed, kTimeout + 1000);
    EXPECT_EQ(log, "Error: HTTP request timed out: 127.0.0.1 (HTTP)\n");
    // The sockets are released before the follow-up request, which goes to the test server.
    close(filler);
    close(listener);
    expectNextCallWorks();
}

}  // namespace
