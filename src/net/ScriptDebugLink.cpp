#include "net/ScriptDebugLink.h"

#include "base/util/Log.h"
#include "net/TCPDebugListener.h"

namespace {
constexpr unsigned kConnectTimeoutMs = 2000;
}

ScriptDebugLink::ScriptDebugLink() = default;

ScriptDebugLink::~ScriptDebugLink() { release(); }

bool ScriptDebugLink::isConnected() const { return m_transport && m_transport->isConnected(); }

void ScriptDebugLink::release() {
    if (m_transport) m_transport->stop();
    if (m_thread.joinable()) m_thread.join();
    if (m_transport) {
        // Out of the log before it goes: the log's writers may not reach it.
        logger().removeSink(m_transport.get());
        m_transport->attach(nullptr);
    }
    m_transport.reset();
}

bool ScriptDebugLink::connect(const std::string& host, uint16_t port, ScriptDebugInterface* scripts) {
    if (isConnected()) return true;
    // A connection that ended: its thread is done or finishing.
    release();
    auto transport = std::make_shared<TCPDebugListener>(host, port, kConnectTimeoutMs);
    const std::string where = " (" + host + ":" + std::to_string(port) + ")\n";
    if (!transport->isConnected()) {
        logger() << "Remote Debugger: connection failed" << where;
        return false;
    }
    logger().addSink(transport.get());
    logger() << "Remote Debugger: connected" << where;
    transport->attach(scripts);
    m_transport = transport;
    m_thread = std::thread([transport] {
        transport->run();
        // The connection ended: stop forwarding the log; the link lets go
        // of the transport at its next connect or at exit.
        logger().removeSink(transport.get());
    });
    return true;
}

void ScriptDebugLink::attach(ScriptDebugInterface* scripts) {
    if (isConnected()) m_transport->attach(scripts);
}
