#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class ScriptDebugInterface;
class TCPDebugListener;

// The engine's connection to a script debugger: the transport and its
// receiving thread, from a successful connect until the connection ends.
// Owned by the application; destroying it stops the thread and closes the
// connection without waiting on the peer.
class ScriptDebugLink {
public:
    ScriptDebugLink();
    ~ScriptDebugLink();
    ScriptDebugLink(const ScriptDebugLink&) = delete;
    ScriptDebugLink& operator=(const ScriptDebugLink&) = delete;

    // Connects to the debugger at host:port and attaches `scripts`. Does
    // nothing while connected. Logs "Remote Debugger: connected (host:port)"
    // or "... connection failed (host:port)". True when connected.
    bool connect(const std::string& host, uint16_t port, ScriptDebugInterface* scripts);
    bool isConnected() const;
    // A new script system takes the place of the attached one.
    void attach(ScriptDebugInterface* scripts);

private:
    void release();

    std::shared_ptr<TCPDebugListener> m_transport;
    std::thread m_thread;
};
