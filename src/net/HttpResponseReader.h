#pragma once
#include "net/HttpConstants.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads one HTTP/1.x response from whatever pieces the connection delivers:
// status line, header block, then a body framed by Content-Length, by
// chunked transfer coding, or by the server closing the connection. Header
// names are matched without regard to case and only inside the header block.
// Nothing it is fed can make it hold more than the header limit plus the
// body limit.
class HttpResponseReader {
public:
    enum class State { Reading, Complete, Failed };
    enum class Failure {
        None,
        Malformed,   // not a response we can read (status line, length, chunk framing)
        Incomplete,  // the connection closed before the response was complete
        TooLarge,    // the header block or the body passed its limit
        Status,      // a final status outside 200-299
    };

    explicit HttpResponseReader(size_t maxBodySize = http::kDefaultMaxBodySize,
                                size_t maxHeaderSize = http::kMaxHeaderBlockSize);

    // Consumes the next bytes. Bytes after a complete response are not part
    // of it and are ignored.
    State feed(const char* data, size_t size);
    // The server closed the connection: complete only where the body ends at
    // close (no length, no chunking) or was complete before.
    State finish();

    State state() const;
    Failure failure() const { return m_failure; }
    // The final status code (0 before the status line was read).
    int status() const { return m_status; }
    const std::string& body() const { return m_body; }
    std::string takeBody() { return std::move(m_body); }

private:
    enum class Phase { StatusLine, Header, FixedBody, UntilClose, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Done, Error };

    // Collects one line across pieces; true once it is whole (in m_line,
    // without its line break). Lines of the header block and the trailers
    // count against the header limit.
    bool takeLine(const char*& next, const char* end, bool countsAsHeader);
    void readStatusLine();
    void readHeaderLine();
    void endOfHeaders();
    void readChunkSize();
    void appendBody(const char*& next, size_t count);
    void fail(Failure failure);

    size_t m_maxBodySize;
    size_t m_maxHeaderSize;
    Phase m_phase = Phase::StatusLine;
    Failure m_failure = Failure::None;
    std::string m_line;
    size_t m_headerBytes = 0;
    int m_status = 0;
    bool m_hasContentLength = false;
    uint64_t m_contentLength = 0;
    bool m_hasTransferEncoding = false;
    bool m_chunked = false;
    uint64_t m_remaining = 0;  // of the fixed body or the current chunk
    std::string m_body;
};
