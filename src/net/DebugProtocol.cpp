/*
 * Turns debug values and debugger messages into payloads and back. writeValue and readValue
 * recurse through tables, and the reader bounds the nesting depth. Each engine-side builder starts
 * a writer with the message id and appends its fields. parseRequest reads a whole request or
 * returns false, and appendPacket frames a finished payload with its length. Before any resize,
 * each reader step checks a count against the bits left.
 */
#include "net/DebugProtocol.h"

namespace debugprotocol {

void writeValue(BitStreamWriter& out, const DebugValue& value) {
    out.writeUInt8(value.type);
    switch (value.type) {
        // Integers use the compressed form, while table references are a plain 32-bit word;
        // readValue reads each back the same way.
        case DebugValue::Integer: out.writeCompressedInt32(value.integer); break;
        case DebugValue::Boolean: out.writeBit(value.boolean); break;
        case DebugValue::Number: out.writeFloat(value.number); break;
        case DebugValue::Text: out.writeText(value.text); break;
        case DebugValue::Table:
            // Entries are flat key, value pairs; an odd last entry is left out of the count and
            // the loop never writes it.
            out.writeUInt32(static_cast<uint32_t>(value.entries.size() / 2));
            for (size_t i = 0; i + 1 < value.entries.size(); i += 2) {
                writeValue(out, value.entries[i]);
                writeValue(out, value.entries[i + 1]);
            }
            break;
        case DebugValue::TableReference: out.writeUInt32(static_cast<uint32_t>(value.integer)); break;
        // Nil, Unused and any other code go out as the type code alone.
        default: break;
    }
}

bool readValue(BitStreamReader& in, DebugValue& value, int depth) {
    uint8_t type = 0;
    // The top value is depth 0 and each nested table adds one, so tables may nest down to depth
    // kMaxValueDepth.
    if (depth > kMaxValueDepth || !in.readUInt8(type)) return false;
    // Reset first so a reused value keeps no entries or text from an earlier read.
    value = DebugValue();
    value.type = static_cast<DebugValue::Type>(type);
    switch (type) {
        case DebugValue::Nil:
        case DebugValue::Unused: return true;
        case DebugValue::Integer: return in.readCompressedInt32(value.integer);
        case DebugValue::Boolean: return in.readBit(value.boolean);
        case DebugValue::Number: return in.readFloat(value.number);
        case DebugValue::Text: return in.readText(value.text);
        case DebugValue::TableReference: return in.readInt32(value.integer);
        case DebugValue::Table: {
            // The count is widened to 64 bits so count * 16 cannot wrap; a count of 1000 needs at
            // least 16000 bits left.
            uint32_t count = 0;
            // Each entry takes at least two type codes.
            if (!in.readUInt32(count) || static_cast<uint64_t>(count) * 16 > in.bitsLeft()) return false;
            value.entries.resize(static_cast<size_t>(count) * 2);
            for (DebugValue& entry : value.entries)
                if (!readValue(in, entry, depth + 1)) return false;
            return true;
        }
        default: return false;
    }
}

namespace {

BitStreamWriter start(MessageId id) {
    BitStreamWriter out;
    // The id is written into an empty writer, so it fills the first byte and later fields start on
    // the byte grid.
    out.writeUInt8(id);
    return out;
}

}  // namespace

std::vector<uint8_t> breakMessage(const std::string& source, int line) {
    BitStreamWriter out = start(Break);
    out.writeText(source);
    // A negative line keeps its 32-bit two's-complement pattern, which readInt32 on the other side
    // restores.
    out.writeUInt32(static_cast<uint32_t>(line));
    return out.bytes();
}

std::vector<uint8_t> pairsMessage(MessageId id, const std::vector<DebugValue>& pairs) {
    BitStreamWriter out = start(id);
    out.writeUInt32(static_cast<uint32_t>(pairs.size() / 2));
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        writeValue(out, pairs[i]);
        writeValue(out, pairs[i + 1]);
    }
    return out.bytes();
}

std::vector<uint8_t> callStackMessage(const std::vector<DebugStackEntry>& entries) {
    BitStreamWriter out = start(CallStack);
    out.writeUInt32(static_cast<uint32_t>(entries.size()));
    for (const DebugStackEntry& entry : entries) {
        out.writeUInt32(static_cast<uint32_t>(entry.line));
        out.writeText(entry.source);
        out.writeText(entry.function);
    }
    return out.bytes();
}

std::vector<uint8_t> logTextMessage(const std::string& text) {
    BitStreamWriter out = start(LogText);
    out.writeText(text);
    return out.bytes();
}

bool parseRequest(const uint8_t* payload, size_t size, Request& request) {
    BitStreamReader in(payload, size);
    uint8_t id = 0;
    if (!in.readUInt8(id)) return false;
    // Reset after the id is read so no field of an earlier request survives.
    request = Request();
    request.id = static_cast<MessageId>(id);
    switch (id) {
        case AddBreakpoint:
        case RemoveBreakpoint: return in.readText(request.source) && in.readInt32(request.number);
        case RequestLocals: return in.readInt32(request.number);
        case SetLocal:
        case SetGlobal: {
            uint16_t level = 0, count = 0;
            // Only SetLocal carries a stack level; for SetGlobal, number stays 0.
            if (id == SetLocal && !in.readUInt16(level)) return false;
            request.number = level;
            if (!readValue(in, request.name) || !readValue(in, request.value) || !in.readUInt16(count)) return false;
            // Each path step has at least an 8-bit type code, so count steps need count * 8 bits;
            // this bounds the resize below.
            if (static_cast<size_t>(count) * 8 > in.bitsLeft()) return false;
            request.path.resize(count);
            for (DebugValue& step : request.path)
                if (!readValue(in, step)) return false;
            return true;
        }
        case Continue:
        case Pause:
        case Detach:
        case Stop:
        case StepInto:
        case StepOver:
        case StepOut:
        case Reserved:
        // These requests have no fields, and any bytes after the id are ignored.
        case GetFullLog: return true;
        default: return false;
    }
}

bool appendPacket(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload) {
    if (payload.size() > kMaxPayload) return false;
    // Two-byte little-endian length: a 300-byte payload gets the header 0x2C, 0x01.
    out.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

}  // namespace debugprotocol
