#pragma once
#include "net/BitStream.h"
#include "script/DebugValue.h"

#include <cstdint>
#include <string>
#include <vector>

// The script debugger's messages. Each travels as a packet: a 16-bit
// little-endian payload length (at most kMaxPayload) and the payload, a bit
// stream starting with an 8-bit message id.
namespace debugprotocol {

constexpr size_t kMaxPayload = 0xFFFD;
// Values nest at most this deep; deeper ones do not parse.
constexpr int kMaxValueDepth = 32;

enum MessageId : uint8_t {
    Break = 1,
    Locals = 2,
    CallStack = 3,
    Globals = 4,
    AddBreakpoint = 5,
    RemoveBreakpoint = 6,
    Continue = 7,
    Pause = 8,
    Detach = 9,
    Stop = 10,
    StepInto = 11,
    StepOver = 12,
    StepOut = 13,
    RequestLocals = 14,
    Reserved = 15,
    SetLocal = 16,
    SetGlobal = 17,
    LogText = 18,
    GetFullLog = 19,
};

// A debug value: an 8-bit type code and its payload.
void writeValue(BitStreamWriter& out, const DebugValue& value);
bool readValue(BitStreamReader& in, DebugValue& value, int depth = 0);

// Payloads of the engine's messages.
std::vector<uint8_t> breakMessage(const std::string& source, int line);
// Locals or Globals: name, value, name, value, ...
std::vector<uint8_t> pairsMessage(MessageId id, const std::vector<DebugValue>& pairs);
std::vector<uint8_t> callStackMessage(const std::vector<DebugStackEntry>& entries);
std::vector<uint8_t> logTextMessage(const std::string& text);

// A debugger's request, parsed whole.
struct Request {
    MessageId id = Reserved;
    std::string source;
    int32_t number = 0;  // line or stack level
    DebugValue name, value;
    std::vector<DebugValue> path;
};
// False when the payload is empty, its id unknown or a field does not fit
// in it (checked before anything is allocated from a count).
bool parseRequest(const uint8_t* payload, size_t size, Request& request);

// The packet header and payload appended to `out`; false (nothing
// appended) for a payload over kMaxPayload.
bool appendPacket(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload);

}  // namespace debugprotocol
