// Feeds arbitrary bytes to the HTTP response reader in three pieces, split
// at points taken from the data, then closes the connection. Checks that
// nothing it reads breaks the reader's promises.
#include "net/HttpResponseReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMaxBody = 64 * 1024;
    constexpr size_t kMaxHeader = 4096;
    const size_t first = size == 0 ? 0 : (data[0] * 131u + data[size - 1]) % (size + 1);
    const size_t second = first + (size == first ? 0 : (data[size / 2] * 257u) % (size - first + 1));
    const char* bytes = reinterpret_cast<const char*>(data);

    HttpResponseReader reader(kMaxBody, kMaxHeader);
    reader.feed(bytes, first);
    reader.feed(bytes + first, second - first);
    reader.feed(bytes + second, size - second);
    if (reader.state() == HttpResponseReader::State::Reading) reader.finish();

    const bool complete = reader.state() == HttpResponseReader::State::Complete;
    if (reader.state() == HttpResponseReader::State::Reading) __builtin_trap();
    if (reader.body().size() > kMaxBody || reader.body().size() > size) __builtin_trap();
    if (complete != (reader.failure() == HttpResponseReader::Failure::None)) __builtin_trap();
    if (complete && (reader.status() < 200 || reader.status() > 299)) __builtin_trap();
    if (!complete && !reader.body().empty()) __builtin_trap();
    return 0;
}
