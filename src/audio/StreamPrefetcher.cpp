/*
 * Decodes a Vorbis stream ahead into a ring buffer on a worker thread. The decode mutex orders
 * every decoder call (worker slices, catch-up reads, rewinds), so bytes enter the ring in stream
 * order. The ring mutex guards the ring indices and flags and is never held while decoding. The
 * worker sleeps until a whole slice fits, and read and rewind wake it.
 */
#include "audio/StreamPrefetcher.h"

#include "audio/VorbisDecoder.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {
// Bytes the worker decodes per turn: small enough that a read waiting for
// the decoder waits little.
constexpr int kSlice = 8192;
}  // namespace

StreamPrefetcher::StreamPrefetcher(VorbisDecoder& decoder, int capacity)
    : m_decoder(decoder), m_ring(static_cast<size_t>(std::max(capacity, kSlice))) {
    // Decoding runs beside the main thread. Without a thread every read
    // decodes in place.
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
}

StreamPrefetcher::~StreamPrefetcher() {
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        // Set under the ring lock, so the worker cannot miss it between checking its predicate and
        // going to sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

int StreamPrefetcher::getBufferedBytes() {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    return static_cast<int>(m_buffered);
}

int StreamPrefetcher::take(int count, uint8_t* destination) {
    const size_t n = std::min(static_cast<size_t>(count), m_buffered);
    // Splits the copy at the ring's end: with a ring of 8192, m_readAt 8000 and n 500, 192 bytes
    // come from the tail and 308 from the front.
    const size_t first = std::min(n, m_ring.size() - m_readAt);
    std::memcpy(destination, m_ring.data() + m_readAt, first);
    std::memcpy(destination + first, m_ring.data(), n - first);
    m_readAt = (m_readAt + n) % m_ring.size();
    m_buffered -= n;
    if (n > 0) m_atStart = false;
    return static_cast<int>(n);
}

void StreamPrefetcher::append(const uint8_t* data, int count) {
    const size_t n = static_cast<size_t>(count);
    const size_t writeAt = (m_readAt + m_buffered) % m_ring.size();
    const size_t first = std::min(n, m_ring.size() - writeAt);
    std::memcpy(m_ring.data() + writeAt, data, first);
    std::memcpy(m_ring.data(), data + first, n - first);
    m_buffered += n;
}

void StreamPrefetcher::run() {
    std::vector<uint8_t> slice(kSlice);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_ringMutex);
            m_wake.wait(lock, [this] {
                return m_stop || (!m_ended && m_buffered + kSlice <= m_ring.size());
            });
            if (m_stop) return;
        }
        // The decode mutex is taken with no ring lock held, keeping the same lock order as read
        // and rewind: decode first, then ring.
        std::lock_guard<std::mutex> decodeLock(m_decodeMutex);
        {
            // A read or rewind may have come between: look again.
            std::lock_guard<std::mutex> lock(m_ringMutex);
            if (m_stop) return;
            if (m_ended || m_buffered + kSlice > m_ring.size()) continue;
        }
        const int got = m_decoder.read(kSlice, slice.data());
        std::lock_guard<std::mutex> lock(m_ringMutex);
        // A zero or negative result marks the end; the worker then sleeps until a rewind clears
        // it.
        if (got <= 0) m_ended = true;
        else append(slice.data(), got);
    }
}

int StreamPrefetcher::read(int count, uint8_t* destination) {
    if (count <= 0) return 0;
    int done;
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        done = take(count, destination);
        if (done == count || m_ended) {
            m_wake.notify_one();
            return done;
        }
    }
    // The worker is behind (or there is none): decode the rest here.
    std::lock_guard<std::mutex> decodeLock(m_decodeMutex);
    bool ended;
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        // Takes again after getting the decode mutex, because the worker may have appended a slice
        // while this read waited.
        done += take(count - done, destination + done);
        ended = m_ended;
    }
    if (done < count && !ended) {
        const int got = m_decoder.read(count - done, destination + done);
        std::lock_guard<std::mutex> lock(m_ringMutex);
        if (got > 0) {
            done += got;
            m_atStart = false;
        }
        // A short decode means the stream ended, so later reads return only what is still
        // buffered.
        if (done < count) m_ended = true;
    }
    m_wake.notify_one();
    return done;
}

void StreamPrefetcher::rewind() {
    std::lock_guard<std::mutex> decodeLock(m_decodeMutex);
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        // Nothing was read since the start: what is buffered is the start.
        if (m_atStart) return;
    }
    const bool ok = m_decoder.rewind();
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        m_readAt = 0;
        m_buffered = 0;
        m_ended = !ok;
        m_atStart = true;
    }
    m_wake.notify_one();
}
