/*
 * Parses an HTTP/1.x response step by step, driven by m_phase. feed loops over each piece, and the
 * current phase consumes bytes from it. takeLine gathers whole lines for the status line, headers,
 * chunk sizes and trailers; body phases copy bytes into m_body until their count or the piece runs
 * out. Finished lines go to readStatusLine, readHeaderLine or readChunkSize, and the empty line
 * after the headers goes to endOfHeaders. endOfHeaders picks the body framing from the status and
 * the Content-Length and Transfer-Encoding fields. fail records the reason, moves to Error and
 * drops the body, and finish decides what a close means.
 */
#include "net/HttpResponseReader.h"

#include <algorithm>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only ASCII hex digits count; -1 marks anything else, which ends the digits of a chunk size.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text, size_t begin, size_t end) {
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        // Only a is lowered, so b must be given in lower case.
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

HttpResponseReader::HttpResponseReader(size_t maxBodySize, size_t maxHeaderSize)
    : m_maxBodySize(maxBodySize), m_maxHeaderSize(maxHeaderSize) {}

HttpResponseReader::State HttpResponseReader::state() const {
    if (m_phase == Phase::Done) return State::Complete;
    if (m_phase == Phase::Error) return State::Failed;
    return State::Reading;
}

void HttpResponseReader::fail(Failure failure) {
    m_failure = failure;
    m_phase = Phase::Error;
    // Dropping the body means a failed response never hands out partial data.
    m_body.clear();
}

HttpResponseReader::State HttpResponseReader::feed(const char* data, size_t size) {
    const char* next = data;
    const char* const end = data + size;
    // Each pass lets one phase consume part of the piece; a line phase may take the rest of the
    // piece without a whole line and stay where it is.
    while (next < end && m_phase != Phase::Done && m_phase != Phase::Error) {
        const size_t available = static_cast<size_t>(end - next);
        switch (m_phase) {
            case Phase::StatusLine:
                if (takeLine(next, end, true)) readStatusLine();
                break;
            case Phase::Header:
                if (takeLine(next, end, true)) readHeaderLine();
                break;
            case Phase::FixedBody:
            case Phase::ChunkData: {
                // m_remaining is 64-bit and may exceed the piece, so only what is here is taken: a
                // 10-byte chunk fed 4 bytes leaves 6 remaining.
                const size_t count = static_cast<size_t>(std::min<uint64_t>(m_remaining, available));
                appendBody(next, count);
                m_remaining -= count;
                if (m_remaining == 0) m_phase = m_phase == Phase::FixedBody ? Phase::Done : Phase::ChunkDataEnd;
                break;
            }
            case Phase::UntilClose:
                // Checked before appending because no length announced the size in advance.
                if (m_body.size() + available > m_maxBodySize) {
                    fail(Failure::TooLarge);
                    break;
                }
                appendBody(next, available);
                break;
            case Phase::ChunkSize:
                if (takeLine(next, end, false)) readChunkSize();
                break;
            case Phase::ChunkDataEnd: {
                // Chunk data ends with a line break and nothing else.
                const char c = *next++;
                // Accepts "\n" or "\r\n"; a lone '\r' in m_line records a carriage return already
                // seen, possibly in an earlier piece.
                if (c == '\n') {
                    m_line.clear();
                    m_phase = Phase::ChunkSize;
                } else if (c == '\r' && m_line.empty()) {
                    m_line.assign(1, c);
                } else {
                    fail(Failure::Malformed);
                }
                break;
            }
            case Phase::Trailer:
                // Trailer fields are accepted and not used.
                if (takeLine(next, end, true)) {
                    // An empty trailer line ends the response; any other trailer line is dropped.
                    if (m_line.empty()) m_phase = Phase::Done;
                    m_line.clear();
                }
                break;
            case Phase::Done:
            case Phase::Error: break;
        }
    }
    return state();
}

HttpResponseReader::State HttpResponseReader::finish() {
    // After the last chunk the body is whole even if the server closes
    // before the end of the trailers.
    if (m_phase == Phase::UntilClose || (m_phase == Phase::Trailer && m_line.empty()))
        m_phase = Phase::Done;
    else if (m_phase != Phase::Done && m_phase != Phase::Error)
        fail(Failure::Incomplete);
    return state();
}

bool HttpResponseReader::takeLine(const char*& next, const char* end, bool countsAsHeader) {
    // The search covers only this piece; without a newline the rest of the piece waits in m_line
    // for the next call.
    const auto* newline = static_cast<const char*>(std::memchr(next, '\n', static_cast<size_t>(end - next)));
    const size_t count = static_cast<size_t>((newline ? newline : end) - next);
    // Chunk-size lines have no share of the header block but the same bound.
    const size_t used = countsAsHeader ? m_headerBytes : 0;
    // The line break counts too: with a limit of 65536 and 65530 header bytes used, a partial line
    // of 10 bytes fails as TooLarge.
    if (used + m_line.size() + count + (newline ? 1 : 0) > m_maxHeaderSize) {
        fail(Failure::TooLarge);
        return false;
    }
    m_line.append(next, count);
    next = newline ? newline + 1 : end;
    if (!newline) return false;
    // Counted with its '\r' and '\n', since the '\r' is removed only afterwards.
    if (countsAsHeader) m_headerBytes += m_line.size() + 1;
    if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
    return true;
}

void HttpResponseReader::readStatusLine() {
    // "HTTP/1.1 200 OK": version, a three-digit code, an optional reason.
    const std::string& l = m_line;
    // Twelve characters is the shortest form, "HTTP/1.1 200", and a reason phrase must follow a
    // space.
    const bool valid = l.size() >= 12 && l.compare(0, 5, "HTTP/") == 0 && isDigit(l[5]) && l[6] == '.' &&
                       isDigit(l[7]) && l[8] == ' ' && isDigit(l[9]) && isDigit(l[10]) && isDigit(l[11]) &&
                       (l.size() == 12 || l[12] == ' ');
    if (!valid) {
        fail(Failure::Malformed);
        return;
    }
    // For "HTTP/1.1 404 Not Found" this gives 404.
    m_status = (l[9] - '0') * 100 + (l[10] - '0') * 10 + (l[11] - '0');
    m_line.clear();
    m_phase = Phase::Header;
}

void HttpResponseReader::readHeaderLine() {
    if (m_line.empty()) {
        endOfHeaders();
        return;
    }
    // Lines that are not "name: value" (such as obsolete folded
    // continuations) carry nothing we use.
    const size_t colon = m_line.find(':');
    if (colon != std::string::npos && colon > 0) {
        const std::string name = trimmed(m_line, 0, colon);
        const std::string value = trimmed(m_line, colon + 1, m_line.size());
        if (equalsIgnoringCase(name, "content-length")) {
            uint64_t length = 0;
            // Digits stop being added once length passes UINT64_MAX >> 5, before another digit
            // could wrap; such a length stays above any body limit and fails later as TooLarge.
            const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), isDigit);
            // Saturates far above any body limit.
            for (size_t i = 0; digits && i < value.size() && length <= (UINT64_MAX >> 5); ++i)
                length = length * 10 + static_cast<uint64_t>(value[i] - '0');
            // A repeated Content-Length must carry the same number, or the response is Malformed.
            if (!digits || (m_hasContentLength && length != m_contentLength)) {
                fail(Failure::Malformed);
                return;
            }
            m_hasContentLength = true;
            m_contentLength = length;
        } else if (equalsIgnoringCase(name, "transfer-encoding")) {
            // The last coding applied decides how the body is framed.
            const size_t comma = value.rfind(',');
            // "gzip, chunked" is chunked, while "chunked, gzip" is read until close; a later
            // Transfer-Encoding line replaces an earlier one.
            m_hasTransferEncoding = true;
            m_chunked = equalsIgnoringCase(
                trimmed(value, comma == std::string::npos ? 0 : comma + 1, value.size()), "chunked");
        }
    }
    m_line.clear();
}

void HttpResponseReader::endOfHeaders() {
    m_line.clear();
    // Interim responses (100 Continue, 103 Early Hints) precede the real one.
    if (m_status >= 100 && m_status < 200 && m_status != 101) {
        // Framing fields are reset so the final response's headers stand alone, but m_headerBytes
        // is not, so interim header blocks count toward the same limit; 101 falls through to
        // Status.
        m_status = 0;
        m_hasContentLength = m_hasTransferEncoding = m_chunked = false;
        m_contentLength = 0;
        m_phase = Phase::StatusLine;
        return;
    }
    if (m_status < 200 || m_status > 299) {
        fail(Failure::Status);
        return;
    }
    // A 204 response ends here with no body, whatever its headers announced.
    if (m_status == 204) {
        m_phase = Phase::Done;
        return;
    }
    // Transfer coding wins over a length; a coding other than chunked runs
    // until the server closes.
    if (m_hasTransferEncoding) {
        m_phase = m_chunked ? Phase::ChunkSize : Phase::UntilClose;
        return;
    }
    if (!m_hasContentLength) {
        m_phase = Phase::UntilClose;
        return;
    }
    // Refused before anything is allocated for it.
    if (m_contentLength > m_maxBodySize) {
        fail(Failure::TooLarge);
        return;
    }
    m_remaining = m_contentLength;
    // The length is already within m_maxBodySize, so this reserve is bounded by it.
    m_body.reserve(static_cast<size_t>(m_contentLength));
    m_phase = m_contentLength == 0 ? Phase::Done : Phase::FixedBody;
}

void HttpResponseReader::readChunkSize() {
    // "1a" or "1a;name=value": hexadecimal digits, then optional blanks and
    // extensions, which are ignored.
    const std::string& l = m_line;
    size_t i = 0;
    uint64_t size = 0;
    // Once size passes the body limit no more digits are added, so a long digit run ends in
    // TooLarge instead of wrapping; leading zeros keep size at 0.
    for (; i < l.size() && hexValue(l[i]) >= 0; ++i) {
        // Saturates just above the limit, so leading zeros stay harmless.
        if (size <= m_maxBodySize && size <= (UINT64_MAX >> 4)) size = size * 16 + static_cast<uint64_t>(hexValue(l[i]));
    }
    const bool digits = i > 0;
    while (i < l.size() && isBlank(l[i])) ++i;
    if (!digits || (i < l.size() && l[i] != ';')) {
        fail(Failure::Malformed);
        return;
    }
    // m_body grows only by chunks that passed this check, so it stays within the limit and the
    // subtraction cannot wrap. With a limit of 100 and 90 bytes held, the size line "10" (16
    // bytes) fails.
    if (size > m_maxBodySize - m_body.size()) {
        fail(Failure::TooLarge);
        return;
    }
    m_line.clear();
    m_remaining = size;
    // A zero-size chunk is the last one, and the trailers follow it.
    m_phase = size == 0 ? Phase::Trailer : Phase::ChunkData;
}

void HttpResponseReader::appendBody(const char*& next, size_t count) {
    m_body.append(next, count);
    // Moves the caller's cursor past the copied bytes so feed's loop resumes after them.
    next += count;
}
