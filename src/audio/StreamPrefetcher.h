#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class VorbisDecoder;

// Keeps a stream's next chunks decoded ahead on a worker thread, so that
// the stream service on the main thread only copies and uploads. A read
// that finds too little decodes the rest itself; AL is never called here.
class StreamPrefetcher {
public:
    // Keeps up to `capacity` bytes of `decoder` (which outlives this)
    // decoded ahead.
    StreamPrefetcher(VorbisDecoder& decoder, int capacity);
    // Stops and joins the worker.
    ~StreamPrefetcher();
    StreamPrefetcher(const StreamPrefetcher&) = delete;
    StreamPrefetcher& operator=(const StreamPrefetcher&) = delete;

    // The next `count` bytes of the stream (fewer at its end).
    int read(int count, uint8_t* destination);
    // Back to the start of the stream; free when nothing was read since.
    void rewind();

    bool hasWorker() const { return m_thread.joinable(); }
    int getBufferedBytes();

private:
    void run();
    // Moves up to `count` buffered bytes out; the ring lock is held.
    int take(int count, uint8_t* destination);
    void append(const uint8_t* data, int count);

    VorbisDecoder& m_decoder;
    // Held while the decoder works (worker slices, reads that catch up,
    // rewinds), so data enters the ring in stream order.
    std::mutex m_decodeMutex;
    // Guards the ring and the flags below; held only briefly.
    std::mutex m_ringMutex;
    std::condition_variable m_wake;
    std::vector<uint8_t> m_ring;
    size_t m_readAt = 0;
    size_t m_buffered = 0;
    bool m_ended = false;
    bool m_atStart = true;
    bool m_stop = false;
    std::thread m_thread;
};
