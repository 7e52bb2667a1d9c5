/*
 * Implements the debugger transport: a TCP connection made in the constructor, a receive loop, a
 * parser for length-prefixed requests that dispatches them to the attached script system, and a
 * send queue. Any thread may queue messages under the small queue lock. Only the thread in run()
 * moves them into m_sending and writes them, so no caller waits on the peer. Log text is dropped
 * and counted once the queue is full, while other messages are queued whenever they fit in one
 * packet.
 */
#include "net/TCPDebugListener.h"

#include "base/util/Log.h"
#include "net/DebugProtocol.h"
#include "script/ScriptDebugInterface.h"

namespace {
// How long the receiving thread waits for bytes before it sends again.
constexpr unsigned kPollMs = 5;
// Log text is cut into messages of at most this many bytes.
constexpr size_t kLogChunk = 0xFFF0;
}  // namespace

TCPDebugListener::TCPDebugListener(const std::string& host, uint16_t port, unsigned timeoutMs) {
    // Every failure returns with m_connected still false, which is how the caller learns the
    // attempt failed.
    if (!platform::startSockets()) return;
    m_socket = platform::createTcpSocket();
    if (m_socket == platform::kInvalidSocket) return;
    if (platform::connectSocket(m_socket, host, port, platform::deadlineAfterMilliseconds(timeoutMs)) !=
        platform::SocketStatus::Ok) {
        platform::closeSocket(m_socket);
        m_socket = platform::kInvalidSocket;
        return;
    }
    m_connected.store(true);
}

TCPDebugListener::~TCPDebugListener() {
    // Clears this listener from the script system before the socket closes.
    attach(nullptr);
    platform::closeSocket(m_socket);
}

void TCPDebugListener::attach(ScriptDebugInterface* scripts) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Re-attaching the same system is a no-op, so it is not told to drop and re-set its listener.
    if (m_scripts == scripts) return;
    if (m_scripts) m_scripts->setDebugListener(nullptr);
    m_scripts = scripts;
    if (m_scripts) m_scripts->setDebugListener(this);
}

void TCPDebugListener::onScriptSystemGone(ScriptDebugInterface* scripts) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Only forgets the pointer, without calling back into the departing system. A different
    // attached system is left alone.
    if (m_scripts == scripts) m_scripts = nullptr;
}

void TCPDebugListener::run() {
    std::vector<uint8_t> buffer(65535);
    while (m_connected.load() && !m_stopRequested.load()) {
        // Flushing before each read sends queued messages at least once per poll interval, even
        // when the debugger sends nothing.
        if (!flush()) break;
        size_t received = 0;
        const platform::SocketStatus status = platform::receiveSome(
            m_socket, buffer.data(), buffer.size(), received, platform::deadlineAfterMilliseconds(kPollMs));
        if (status == platform::SocketStatus::TimedOut) continue;
        if (status != platform::SocketStatus::Ok) break;
        if (!handleIncoming(buffer.data(), received)) break;
    }
    // A last try at what is queued (a detach's goodbye, say), then go.
    if (m_connected.load()) flush();
    closeConnection();
}

void TCPDebugListener::closeConnection() {
    // Cleared before taking the lock, so write() on other threads stops queueing log text at once.
    m_connected.store(false);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A pause ends with the connection: the game goes on.
    if (m_scripts) m_scripts->detachDebugger();
    m_scripts = nullptr;
}

bool TCPDebugListener::handleIncoming(const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_inbox.insert(m_inbox.end(), data, data + size);
    size_t at = 0;
    while (m_inbox.size() - at >= 2) {
        // Each packet is a two-byte little-endian length followed by that many payload bytes. The
        // bytes 0x05 0x01 announce a payload of 261.
        const size_t length = m_inbox[at] | (m_inbox[at + 1] << 8);
        if (length > debugprotocol::kMaxPayload) {
            // Nothing after a false length can be trusted to be a packet.
            logger() << "Remote Debugger: packet of " << static_cast<unsigned>(length)
                     << " bytes is too long, connection closed\n";
            m_inbox.clear();
            return false;
        }
        // An incomplete packet stays in the inbox until the next read completes it.
        if (m_inbox.size() - at < 2 + length) break;
        handleRequest(m_inbox.data() + at + 2, length);
        at += 2 + length;
        // A Detach or Stop request clears m_connected, and any bytes after it are left unhandled.
        if (!m_connected.load()) break;
    }
    m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_inbox.size())));
    return m_connected.load();
}

void TCPDebugListener::handleRequest(const uint8_t* payload, size_t size) {
    using namespace debugprotocol;
    Request request;
    if (!parseRequest(payload, size, request)) {
        logger() << "Remote Debugger: malformed request " << (size ? static_cast<unsigned>(payload[0]) : 0u)
                 << " dropped\n";
        return;
    }
    if (request.id == GetFullLog) {
        send(logTextMessage("TODO: getFullLog\n"), false);
        return;
    }
    // The connection ends from this side: the system is told to detach or stop and is forgotten,
    // and run() leaves its loop on the cleared flag.
    if (request.id == Detach || request.id == Stop) {
        if (m_scripts) {
            if (request.id == Detach) m_scripts->detachDebugger();
            else m_scripts->stopDebugging();
        }
        m_scripts = nullptr;
        m_connected.store(false);
        return;
    }
    // The remaining requests need an attached system and are ignored without one.
    ScriptDebugInterface* scripts = m_scripts;
    if (!scripts) return;
    switch (request.id) {
        case AddBreakpoint: scripts->addBreakpoint(request.source, request.number); break;
        case RemoveBreakpoint: scripts->removeBreakpoint(request.source, request.number); break;
        case Continue: scripts->continueExecution(); break;
        case Pause: scripts->pauseExecution(); break;
        case StepInto: scripts->stepInto(); break;
        case StepOver: scripts->stepOver(); break;
        case StepOut: scripts->stepOut(); break;
        case RequestLocals: scripts->requestLocals(request.number); break;
        case SetLocal: scripts->setLocalVariable(request.number, request.name, request.value, request.path); break;
        case SetGlobal: scripts->setGlobalVariable(request.name, request.value, request.path); break;
        default: break;
    }
}

void TCPDebugListener::onBreak(const std::string& source, int line) {
    send(debugprotocol::breakMessage(source, line), false);
}

void TCPDebugListener::onLocals(const std::vector<DebugValue>& pairs) {
    send(debugprotocol::pairsMessage(debugprotocol::Locals, pairs), false);
}

void TCPDebugListener::onCallStack(const std::vector<DebugStackEntry>& entries) {
    send(debugprotocol::callStackMessage(entries), false);
}

void TCPDebugListener::onGlobals(const std::vector<DebugValue>& pairs) {
    send(debugprotocol::pairsMessage(debugprotocol::Globals, pairs), false);
}

void TCPDebugListener::write(const std::string& text) {
    if (!m_connected.load()) return;
    // A long text becomes several messages. A text two and a half chunks long gives three, the
    // last half a chunk.
    for (size_t at = 0; at < text.size(); at += kLogChunk)
        send(debugprotocol::logTextMessage(text.substr(at, kLogChunk)), true);
}

size_t TCPDebugListener::getDroppedLogTexts() const {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_droppedLogTexts;
}

void TCPDebugListener::send(const std::vector<uint8_t>& payload, bool isLogText) {
    // The log may be forwarded back through write(), which takes the queue lock. That is why this
    // check and its log line come before the lock.
    if (payload.size() > debugprotocol::kMaxPayload) {
        logger() << "Warning: ignoring oversized packet\n";
        return;
    }
    std::lock_guard<std::mutex> lock(m_queueLock);
    // The 2 counts the packet's length prefix. Only log text is dropped; breaks, locals and other
    // replies are queued even past the limit.
    if (isLogText && m_queue.size() + payload.size() + 2 > kMaxQueuedBytes) {
        ++m_droppedLogTexts;
        return;
    }
    // The notice waits until the queue is below half the limit, so the count keeps growing while
    // the debugger is still behind.
    if (m_droppedLogTexts > 0 && m_queue.size() < kMaxQueuedBytes / 2) {
        // The debugger reads again: say once what it missed.
        debugprotocol::appendPacket(m_queue, debugprotocol::logTextMessage(
                                                 "Remote Debugger: " + std::to_string(m_droppedLogTexts) +
                                                 " log texts were dropped while the debugger did not read\n"));
        m_droppedLogTexts = 0;
    }
    debugprotocol::appendPacket(m_queue, payload);
}

bool TCPDebugListener::flush() {
    // A new batch is taken only once the previous one is fully sent, which keeps bytes in order.
    // The swap leaves the queue empty for callers to refill.
    if (m_sendingOffset >= m_sending.size()) {
        m_sending.clear();
        m_sendingOffset = 0;
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_sending.swap(m_queue);
    }
    while (m_sendingOffset < m_sending.size()) {
        size_t sent = 0;
        if (platform::sendSome(m_socket, m_sending.data() + m_sendingOffset, m_sending.size() - m_sendingOffset,
                               sent) != platform::SocketStatus::Ok)
            return false;
        // The unsent rest stays in m_sending at m_sendingOffset for the next call.
        if (sent == 0) break;  // the peer's window is full: later
        m_sendingOffset += sent;
    }
    return true;
}
