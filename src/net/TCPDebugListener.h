#pragma once
#include "base/util/ILogSink.h"
#include "platform/Sockets.h"
#include "script/ScriptDebugListener.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ScriptDebugInterface;

// The script debugger's transport: a TCP connection to the debugger
// program, a log sink forwarding the log, and the listener a script system
// reports its stops to.
//
// Nothing the engine's threads call waits on the peer: messages go to a
// bounded send queue (its own small lock) that the receiving thread (run)
// empties as the socket takes bytes. Requests are handled on the receiving
// thread under the transport's lock, which they may nest the script
// system's lock inside; the scripts' thread never takes the transport's
// lock while holding the script system's.
class TCPDebugListener : public ScriptDebugListener, public ILogSink {
public:
    // Log text is dropped once this much waits to be sent.
    static constexpr size_t kMaxQueuedBytes = 1 << 20;

    // Connects; check isConnected(). Resolving and connecting give up
    // after `timeoutMs`.
    TCPDebugListener(const std::string& host, uint16_t port, unsigned timeoutMs);
    ~TCPDebugListener() override;

    bool isConnected() const { return m_connected.load(); }

    // Attaches to a script system (detaching the previous one); null
    // detaches.
    void attach(ScriptDebugInterface* scripts);
    // The receiving thread's loop: reads and handles requests and sends the
    // queue until the connection ends or stop() is called; then detaches.
    void run();
    // Ends run() within its poll interval.
    void stop() { m_stopRequested.store(true); }

    // ScriptDebugListener
    void onBreak(const std::string& source, int line) override;
    void onLocals(const std::vector<DebugValue>& pairs) override;
    void onCallStack(const std::vector<DebugStackEntry>& entries) override;
    void onGlobals(const std::vector<DebugValue>& pairs) override;
    void onScriptSystemGone(ScriptDebugInterface* scripts) override;
    // ILogSink
    void write(const std::string& text) override;

    // Parses the buffered bytes into packets and handles the complete ones
    // (exposed for tests); false when the stream cannot go on.
    bool handleIncoming(const uint8_t* data, size_t size);
    // How many log texts were dropped since the queue last had room.
    size_t getDroppedLogTexts() const;

private:
    // Queues one message; log text only while the queue has room.
    void send(const std::vector<uint8_t>& payload, bool isLogText);
    void handleRequest(const uint8_t* payload, size_t size);
    // Sends what the socket takes now; false when the connection is gone.
    bool flush();
    void closeConnection();

    platform::SocketHandle m_socket = platform::kInvalidSocket;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopRequested{false};

    std::recursive_mutex m_lock;  // requests and the attached script system
    ScriptDebugInterface* m_scripts = nullptr;
    std::vector<uint8_t> m_inbox;

    mutable std::mutex m_queueLock;  // the send queue only; nothing is taken inside it
    std::vector<uint8_t> m_queue;
    size_t m_droppedLogTexts = 0;
    std::vector<uint8_t> m_sending;  // the receiving thread's: bytes taken from the queue, not yet sent
    size_t m_sendingOffset = 0;
};
