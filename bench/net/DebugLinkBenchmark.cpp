// Log forwarding to a script debugger that reads: 4 KiB log texts through
// the link to a loopback peer that reads everything, in bytes of log text
// per second; against writing the same texts to a socket pair directly
// (what the forwarding costs over the bare socket).
#include "base/util/Log.h"
#include "net/LoopbackListener.h"
#include "net/ScriptDebugLink.h"
#include "net/TCPDebugListener.h"
#include "script/LuaScriptSystem.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A loopback listener whose one connection is read until it closes.
class ReadingPeer {
public:
    ReadingPeer() {
        m_listen = listenOnLoopback(port);
        m_reader = std::thread([this] {
            const int peer = accept(m_listen, nullptr, nullptr);
            char buffer[65536];
            for (ssize_t got; peer >= 0 && (got = recv(peer, buffer, sizeof(buffer), 0)) > 0;)
                received += static_cast<size_t>(got);
            if (peer >= 0) close(peer);
        });
    }
    ~ReadingPeer() {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        if (m_reader.joinable()) m_reader.join();
    }
    uint16_t port = 0;
    std::atomic<size_t> received{0};

private:
    int m_listen = -1;
    std::thread m_reader;
};

const std::string& text() {
    static const std::string t = std::string(4095, 'x') + "\n";
    return t;
}

void BM_LogForwardedToDebugger(benchmark::State& state) {
    ReadingPeer peer;
    LuaScriptSystem scripts(false);
    ScriptDebugLink link;
    if (!link.connect("127.0.0.1", peer.port, &scripts.getDebugger())) {
        state.SkipWithError("no connection");
        return;
    }
    // Log text beyond the 1 MiB send queue would be dropped: the writer
    // keeps at most 512 KiB ahead of what the peer has read, so every byte
    // counted arrives.
    size_t written = 0;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            logger() << text();
            written += text().size() + 5;  // header, id and text length
            while (written > peer.received.load() + (512u << 10)) std::this_thread::yield();
        }
    }
    while (peer.received.load() < written - 4096) std::this_thread::yield();
    state.SetBytesProcessed(state.iterations() * 256 * static_cast<int64_t>(text().size()));
}
BENCHMARK(BM_LogForwardedToDebugger)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSocketWrites(benchmark::State& state) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    std::thread reader([&] {
        char buffer[65536];
        while (recv(pair[1], buffer, sizeof(buffer), 0) > 0) {
        }
    });
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) send(pair[0], text().data(), text().size(), 0);
    }
    shutdown(pair[0], SHUT_RDWR);
    reader.join();
    close(pair[0]);
    close(pair[1]);
    state.SetBytesProcessed(state.iterations() * 256 * static_cast<int64_t>(text().size()));
}
BENCHMARK(BM_BareSocketWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
