// The debugger link against a debugger of the test's own on a loopback
// port: the engine side connects, forwards its log, stops at breakpoints
// and obeys requests; a peer that goes away, sends nonsense or stops
// reading never holds the scripts up.

#include "base/util/Log.h"
#include "net/BitStream.h"
#include "net/DebugProtocol.h"
#include "net/LoopbackListener.h"
#include "net/ScriptDebugLink.h"
#include "net/TCPDebugListener.h"
#include "script/LuaScriptSystem.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The debugger program's side: listens on a free loopback port, takes one
// connection, reads and writes packets.
class TestDebugger {
public:
    TestDebugger() { m_listen = listenOnLoopback(m_port); }
    ~TestDebugger() {
        disconnect();
        close(m_listen);
    }
    uint16_t port() const { return m_port; }
    bool accept() {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return false;
        m_peer = ::accept(m_listen, nullptr, nullptr);
        return m_peer >= 0;
    }
    void disconnect() {
        if (m_peer >= 0) close(m_peer);
        m_peer = -1;
    }
    void sendRaw(const std::vector<uint8_t>& bytes) { ::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void sendRequest(const BitStreamWriter& payload) {
        std::vector<uint8_t> packet;
        debugprotocol::appendPacket(packet, payload.bytes());
        sendRaw(packet);
    }
    void sendRequest(debugprotocol::MessageId id) {
        BitStreamWriter out;
        out.writeUInt8(id);
        sendRequest(out);
    }
    // The next packet's payload, skipping log texts unless asked for;
    // empty after five seconds without one.
    std::vector<uint8_t> next(bool logTextToo = false) {
        for (;;) {
            std::vector<uint8_t> payload;
            if (!readPacket(payload)) return {};
            if (logTextToo || payload.empty() || payload[0] != debugprotocol::LogText) return payload;
            m_log += textOf(payload);
        }
    }
    static std::string textOf(const std::vector<uint8_t>& payload) {
        BitStreamReader in(payload.data(), payload.size());
        uint8_t id;
        std::string text;
        in.readUInt8(id);
        in.readText(text);
        return text;
    }
    const std::string& log() const { return m_log; }
    // Requests are handled in order: once the answer to a log request is
    // back, every request sent before it has been handled.
    bool sync() {
        sendRequest(debugprotocol::GetFullLog);
        std::vector<uint8_t> answer;
        do answer = next(true);
        while (!answer.empty() && textOf(answer) != "TODO: getFullLog\n");
        return !answer.empty();
    }

private:
    bool readExactly(uint8_t* out, size_t size) {
        while (size > 0) {
            pollfd p{m_peer, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) return false;
            const ssize_t got = recv(m_peer, out, size, 0);
            if (got <= 0) return false;
            out += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }
    bool readPacket(std::vector<uint8_t>& payload) {
        uint8_t header[2];
        if (!readExactly(header, 2)) return false;
        payload.resize(header[0] | (header[1] << 8));
        return payload.empty() || readExactly(payload.data(), payload.size());
    }

    int m_listen = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
    std::string m_log;
};

const char* const kScript =
    "counter = 0\n"
    "function tick()\n"
    "  local step = 2\n"
    "  counter = counter + step\n"
    "end\n";

class TCPDebugListenerTest : public ::testing::Test {
protected:
    TCPDebugListenerTest() { scripts.loadBuffer(kScript, std::strlen(kScript), "main.lua", nullptr); }
    ~TCPDebugListenerTest() override {
        if (runner.joinable()) runner.join();
    }
    void tickOnItsOwnThread() {
        runner = std::thread([this] {
            ScriptCallFrame frame;
            scripts.callFunction("tick", frame, 0, 0, IScriptSystem::kNoReference);
        });
    }
    double counter() {
        lua_State* L = scripts.getLuaState();
        lua_getglobal(L, "counter");
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    LogCapture log;
    LuaScriptSystem scripts{false};
    TestDebugger debugger;
    std::thread runner;
};

}  // namespace

TEST_F(TCPDebugListenerTest, StopsAtBreakpointsAndObeysTheDebugger) {
    ScriptDebugLink link;
    ASSERT_TRUE(link.connect("127.0.0.1", debugger.port(), &scripts.getDebugger()));
    ASSERT_TRUE(debugger.accept());
    EXPECT_TRUE(log.contains("Remote Debugger: connected (127.0.0.1:" + std::to_string(debugger.port()) + ")\n"));
    // A second connect while connected changes nothing.
    EXPECT_TRUE(link.connect("127.0.0.1", debugger.port(), &scripts.getDebugger()));

    ASSERT_TRUE(debugger.sync());  // the answer to request 19

    BitStreamWriter breakpoint;
    breakpoint.writeUInt8(debugprotocol::AddBreakpoint);
    breakpoint.writeText("main.lua");
    breakpoint.writeUInt32(3);  // counter = counter + step
    debugger.sendRequest(breakpoint);
    ASSERT_TRUE(debugger.sync());
    tickOnItsOwnThread();
    std::vector<uint8_t> message = debugger.next();
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message[0], debugprotocol::Break);
    EXPECT_EQ(debugger.next()[0], debugprotocol::CallStack);
    std::vector<uint8_t> locals = debugger.next();
    ASSERT_EQ(locals[0], debugprotocol::Locals);
    EXPECT_EQ(debugger.next()[0], debugprotocol::Globals);

    // Change the local before the line runs: the script adds 40.
    BitStreamWriter set;
    set.writeUInt8(debugprotocol::SetLocal);
    set.writeUInt16(0);
    debugprotocol::writeValue(set, DebugValue::makeText("step"));
    debugprotocol::writeValue(set, DebugValue::makeInteger(40));
    set.writeUInt16(0);
    debugger.sendRequest(set);
    debugger.sendRequest(debugprotocol::Continue);
    runner.join();
    EXPECT_EQ(counter(), 40.0);

    // The log reaches the debugger.
    logger() << "hello debugger\n";
    std::vector<uint8_t> text;
    do text = debugger.next(true);
    while (!text.empty() && TestDebugger::textOf(text) != "hello debugger\n");
    EXPECT_FALSE(text.empty());
}

TEST_F(TCPDebugListenerTest, APeerThatGoesAwayOrMisbehavesNeverHoldsTheScriptsUp) {
    {
        // A port nobody listens on any more.
        uint16_t port = 0;
        {
            TestDebugger gone;
            port = gone.port();
        }
        ScriptDebugLink nowhere;
        EXPECT_FALSE(nowhere.connect("127.0.0.1", port, &scripts.getDebugger()));
        EXPECT_TRUE(log.contains("Remote Debugger: connection failed (127.0.0.1:" + std::to_string(port) + ")\n"));
    }

    ScriptDebugLink link;
    ASSERT_TRUE(link.connect("127.0.0.1", debugger.port(), &scripts.getDebugger()));
    ASSERT_TRUE(debugger.accept());
    // Nonsense inside well-formed packets is dropped with a line each.
    debugger.sendRaw({1, 0, 99});
    debugger.sendRaw({3, 0, debugprotocol::AddBreakpoint, 200, 0});
    debugger.sendRequest(debugprotocol::Pause);
    ASSERT_TRUE(debugger.sync());
    tickOnItsOwnThread();
    ASSERT_FALSE(debugger.next().empty());  // stopped at the first line
    EXPECT_TRUE(log.contains("Remote Debugger: malformed request 99 dropped\n"));
    EXPECT_TRUE(log.contains("Remote Debugger: malformed request 5 dropped\n"));
    // Gone while paused: the scripts go on, detached.
    debugger.disconnect();
    runner.join();
    EXPECT_EQ(counter(), 2.0);
    for (int i = 0; i < 100 && link.isConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(link.isConnected());
    EXPECT_FALSE(scripts.getDebugger().hasListener());

    // A new connection whose peer sends a length no packet may have.
    ASSERT_TRUE(link.connect("127.0.0.1", debugger.port(), &scripts.getDebugger()));
    ASSERT_TRUE(debugger.accept());
    debugger.sendRaw({0xFF, 0xFF, 1, 2, 3});
    for (int i = 0; i < 100 && link.isConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(link.isConnected());
    EXPECT_TRUE(log.contains("Remote Debugger: packet of 65535 bytes is too long, connection closed\n"));
}

TEST_F(TCPDebugListenerTest, LogTextForAPeerThatDoesNotReadIsDroppedNotWaitedFor) {
    ScriptDebugLink link;
    ASSERT_TRUE(link.connect("127.0.0.1", debugger.port(), &scripts.getDebugger()));
    ASSERT_TRUE(debugger.accept());
    // The peer reads nothing: 16 MiB of log text must not block the writer.
    const std::string line(4096, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4096; ++i) logger() << line;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Reading again: the queue drains and the next text carries a note of
    // what was dropped.
    std::string seen;
    for (int i = 0; i < 2000 && seen.find("log texts were dropped") == std::string::npos; ++i) {
        std::vector<uint8_t> payload = debugger.next(true);
        if (payload.empty()) break;
        if (payload[0] == debugprotocol::LogText) seen = TestDebugger::textOf(payload);
        if (i % 64 == 0) logger() << "more\n";
    }
    EXPECT_NE(seen.find("log texts were dropped while the debugger did not read"), std::string::npos);
}
