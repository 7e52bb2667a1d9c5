// What a script debugger sends the engine: a byte stream split into packets
// the way the link splits it, each parsed as a request; values that parse
// are written back and must read the same.
#include "FuzzSupport.h"
#include "net/DebugProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    size_t at = 0;
    while (size - at >= 2) {
        const size_t length = data[at] | (data[at + 1] << 8);
        if (length > debugprotocol::kMaxPayload || size - at - 2 < length) break;
        debugprotocol::Request request;
        if (debugprotocol::parseRequest(data + at + 2, length, request)) {
            BitStreamWriter out;
            debugprotocol::writeValue(out, request.value);
            BitStreamReader in(out.bytes().data(), out.bytes().size());
            DebugValue back;
            if (!debugprotocol::readValue(in, back) || !(back == request.value)) std::abort();
        }
        at += 2 + length;
    }
    return 0;
}
