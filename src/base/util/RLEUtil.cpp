/*
 * Run-length codes values taken from a BitVector or a uint16_t array, through one encoder and one
 * decoder template that differ only in how values are fetched or stored. The width, 1 or 2 bytes,
 * sets both the size of each written value and the cap of each count field. Decoding into a
 * BitVector runs the decoder twice: a counting pass that rejects a payload whose value count is
 * wrong before the vector is resized, then a storing pass.
 */
#include "base/util/RLEUtil.h"

#include "base/util/BitVector.h"
#include "base/util/Log.h"

namespace {

// A count field equal to this maximum means another count field follows.
uint32_t maxCountOf(int valueWidth) { return valueWidth == 1 ? 255u : 65535u; }

// The encoder over any source of values.
template <typename Get>
void encodeValues(Get get, uint64_t count, int valueWidth, std::vector<uint8_t>& out) {
    if (count == 0) return;
    const uint32_t maxCount = maxCountOf(valueWidth);
    auto put = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        if (valueWidth == 2) out.push_back(static_cast<uint8_t>(v >> 8));
    };
    uint32_t previous = get(0);
    put(previous);
    // Mirrors the decoder's mayStartRun: a value written straight after a run's counts cannot open
    // a run with the value before it.
    bool previousEndedRun = false;
    uint64_t i = 1;
    while (i < count) {
        const uint32_t v = get(i++);
        put(v);
        // Example, width 1: 5,5,5,5,7 writes 5, then 5 matches and the two further 5s are counted
        // (2), then 7: bytes 5 5 2 7. Two equal values alone write a count of 0.
        if (v == previous && !previousEndedRun) {
            uint64_t run = 0;
            while (i < count && get(i) == v) {
                ++run;
                ++i;
            }
            // Counts are split into fields of at most maxCount: 300 extra values with width 1
            // write 255 then 45; exactly 255 write 255 then 0, so the reader knows the run has
            // ended.
            for (;;) {
                const uint32_t c = run > maxCount ? maxCount : static_cast<uint32_t>(run);
                put(c);
                run -= c;
                if (c != maxCount) break;
            }
            previousEndedRun = true;
        } else {
            previousEndedRun = false;
        }
        previous = v;
    }
}

// The decoder: `store(first, value, repeat)` receives each value with how
// many times it occurs. Stops (false) as soon as more than `limit` values
// would come out; `produced` is what came out.
template <typename Store>
bool decodeValues(const uint8_t* payload, size_t size, int valueWidth, uint64_t limit, Store store,
                  uint64_t& produced) {
    produced = 0;
    // A length that is not a multiple of the width is refused before anything is read.
    if (size % static_cast<size_t>(valueWidth) != 0) return false;
    const uint32_t maxCount = maxCountOf(valueWidth);
    size_t pos = 0;
    auto read = [&](uint32_t& v) {
        if (pos + static_cast<size_t>(valueWidth) > size) return false;
        v = payload[pos];
        if (valueWidth == 2) v |= static_cast<uint32_t>(payload[pos + 1]) << 8;
        pos += static_cast<size_t>(valueWidth);
        return true;
    };
    bool mayStartRun = false;
    uint32_t previous = 0, v = 0;
    while (read(v)) {
        // Checked before each literal, so produced never passes limit.
        if (produced >= limit) return false;
        store(produced, v, 1);
        ++produced;
        if (mayStartRun && v == previous) {
            uint64_t extra = 0;
            uint32_t c = 0;
            do {
                // A payload that ends inside the count fields keeps the counts read so far.
                if (!read(c)) break;
                extra += c;
            } while (c == maxCount);
            // produced is at most limit here, so the subtraction cannot wrap; comparing against it
            // avoids adding extra to produced first.
            if (extra > limit - produced) return false;
            if (extra) store(produced, v, extra);
            produced += extra;
            mayStartRun = false;
        } else {
            mayStartRun = true;
        }
        previous = v;
    }
    return true;
}

bool checkWidth(int valueWidth) {
    if (valueWidth == 1 || valueWidth == 2) return true;
    reportError(RLEUtil::kSourceName, RLEUtil::kWidthMessage, __LINE__);
    return false;
}

}  // namespace

bool RLEUtil::encode(const BitVector& bits, int bitsPerValue, uint64_t count, int valueWidth,
                     std::vector<uint8_t>& out) {
    // Unlike decoding, a bad width is refused without an error report.
    if (valueWidth != 1 && valueWidth != 2) return false;
    // Every value read must lie inside the vector: count values of bitsPerValue bits need count *
    // bitsPerValue bits.
    if (bitsPerValue < 1 || bitsPerValue > BitVector::kMaxRunBits || count * bitsPerValue > bits.size()) return false;
    encodeValues([&](uint64_t i) { return bits.get(i * static_cast<uint64_t>(bitsPerValue), bitsPerValue); }, count,
                 valueWidth, out);
    return true;
}

bool RLEUtil::encode(const uint16_t* values, size_t count, int valueWidth, std::vector<uint8_t>& out) {
    if (valueWidth != 1 && valueWidth != 2) return false;
    encodeValues([&](uint64_t i) { return static_cast<uint32_t>(values[i]); }, count, valueWidth, out);
    return true;
}

bool RLEUtil::decode(const uint8_t* payload, size_t size, int valueWidth, int bitsPerValue, uint64_t count,
                     BitVector& bits) {
    if (!checkWidth(valueWidth)) return false;
    if (bitsPerValue < 1 || bitsPerValue > BitVector::kMaxRunBits) return false;
    // Counted first: a damaged payload is refused before the map's memory
    // is taken.
    uint64_t produced = 0;
    if (!decodeValues(payload, size, valueWidth, count, [](uint64_t, uint32_t, uint64_t) {}, produced) ||
        produced != count) {
        bits.clear();
        return false;
    }
    bits.resize(count * static_cast<uint64_t>(bitsPerValue));
    // Keeps only the low bitsPerValue bits: with 3 bits, a decoded 13 is stored as 5.
    const uint32_t mask = static_cast<uint32_t>(BitVector::maskOf(bitsPerValue));
    const uint64_t step = static_cast<uint64_t>(bitsPerValue);
    const bool ok = decodeValues(
        payload, size, valueWidth, count,
        [&](uint64_t first, uint32_t value, uint64_t repeat) {
            value &= mask;
            if (value == 0) return;  // the array starts cleared
            for (uint64_t i = first, end = first + repeat; i < end; ++i) bits.set(i * step, bitsPerValue, value);
        },
        produced);
    // Any failure of the storing pass clears the vector, so the caller never gets a partly filled
    // map.
    if (ok && produced == count) return true;
    bits.clear();
    return false;
}

bool RLEUtil::decode(const uint8_t* payload, size_t size, int valueWidth, size_t limit,
                     std::vector<uint16_t>& values) {
    values.clear();
    if (!checkWidth(valueWidth)) return false;
    uint64_t produced = 0;
    // The limit bounds how large values can grow from one payload.
    return decodeValues(
        payload, size, valueWidth, limit,
        [&](uint64_t, uint32_t value, uint64_t repeat) { values.insert(values.end(), repeat, static_cast<uint16_t>(value)); },
        produced);
}
