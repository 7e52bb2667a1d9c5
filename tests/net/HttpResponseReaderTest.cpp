/*
 * Tests the incremental response parser with a table of whole responses, each with the failure,
 * body and status it must produce. Every case is fed in many splits: all at once, one byte at a
 * time, and twenty seeded random splits that include empty pieces, so the outcome cannot depend on
 * where reads happen to break. A reader still waiting after the last piece is told the peer closed
 * through finish. A second test checks that the reader decides as soon as the bytes already seen
 * allow it.
 */
#include "net/HttpResponseReader.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using State = HttpResponseReader::State;
using Failure = HttpResponseReader::Failure;

// The cap is 1000 bytes, and several cases sit exactly at it or one byte above it.
constexpr size_t kCap = 1000;

struct ResponseCase {
    const char* name;
    std::string response;
    Failure failure;  // None: complete
    std::string body;
    // The status is 0 when no valid status line was read.
    int status;
};

// Feeds `response` in the given pieces; a reader still waiting then sees the
// server close.
HttpResponseReader readInPieces(const std::string& response, const std::vector<size_t>& pieceSizes) {
    HttpResponseReader reader(kCap);
    size_t offset = 0;
    for (size_t size : pieceSizes) {
        reader.feed(response.data() + offset, size);
        offset += size;
    }
    // Only a reader still waiting sees the close. This is where responses framed by the close
    // complete, and where truncated ones become Incomplete.
    if (reader.state() == State::Reading) reader.finish();
    return reader;
}

std::vector<std::vector<size_t>> splits(size_t length) {
    // The first split is the whole response as one piece, then one piece per byte. For the empty
    // response both are degenerate: one zero-length feed, and an empty list with no feed at all.
    std::vector<std::vector<size_t>> result{{length}, std::vector<size_t>(length, 1)};
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round) {
        std::vector<size_t> pieces;
        // Sizes from 0 to 40 are capped at what is left, so the pieces always add up to exactly
        // `length`. The fixed seed gives the same splits on every run.
        for (size_t left = length; left > 0;) {
            const size_t size = std::min<size_t>(left, std::uniform_int_distribution<size_t>(0, 40)(random));
            pieces.push_back(size);  // empty pieces included
            left -= size;
        }
        result.push_back(pieces);
    }
    return result;
}

// `headers` must end each line with its own CRLF. The CRLF added here is the blank line that ends
// the header block.
std::string withHeaders(const std::string& headers, const std::string& rest) {
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + rest;
}

// The explicit length keeps the NULs, which a bare literal would stop at.
const std::string kBinary("a\0b\0c", 5);

// Some cases test more than their names say. With Content-Length, anything after that many bytes
// is ignored. With no framing, header-like text inside the body stays body. For chunked bodies,
// hex sizes, extensions after ';' and trailers are handled, and "A " is the 10-byte chunk. The 100
// Continue response is skipped in favour of the final one. Failures always leave the body empty.
const ResponseCase kCases[] = {
    {"length, extra bytes dropped", withHeaders("Content-Length: 5\r\n", "helloEXTRA"), Failure::None, "hello", 200},
    {"chunked, one chunk", withHeaders("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"), Failure::None,
     "hello", 200},
    {"chunked, line breaks kept", withHeaders("Transfer-Encoding: chunked\r\n", "7\r\nab\r\ncde\r\n0\r\n\r\n"),
     Failure::None, "ab\r\ncde", 200},
    {"chunked, extensions and trailers",
     withHeaders("Transfer-Encoding: gzip, chunked\r\n",
                 "3;name=value\r\nabc\r\nA \r\n0123456789\r\n0\r\nX-Checksum: 1\r\nX-More: 2\r\n\r\nafter"),
     Failure::None, "abc0123456789", 200},
    {"lower-case names", "HTTP/1.1 201 Created\r\ncontent-length: 3\r\ntransfer-encoding: CHUNKED\r\n\r\n3\r\nxyz\r\n0\r\n\r\n",
     Failure::None, "xyz", 201},
    {"until close", withHeaders("Server: test\r\n", "all of it\nContent-Length: 2\r\n\r\n"), Failure::None,
     "all of it\nContent-Length: 2\r\n\r\n", 200},
    {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", Failure::None, "hi", 200},
    {"zero bytes", withHeaders("Content-Length: 5\r\n", kBinary), Failure::None, kBinary, 200},
    {"empty body", withHeaders("Content-Length: 0\r\n", "ignored"), Failure::None, "", 200},
    {"no content", "HTTP/1.1 204 No Content\r\n\r\n", Failure::None, "", 204},
    {"interim response first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
     Failure::None, "ok", 200},
    {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", Failure::Status, "", 404},
    {"server error", "HTTP/1.1 500 Internal Server Error\r\n\r\noops", Failure::Status, "", 500},
    {"redirect", "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n\r\n", Failure::Status, "", 302},
    {"body at the cap", withHeaders("", std::string(kCap, 'x')), Failure::None, std::string(kCap, 'x'), 200},
    {"length above the cap", withHeaders("Content-Length: 1001\r\n", ""), Failure::TooLarge, "", 200},
    {"huge length", withHeaders("Content-Length: 99999999999999999999999999\r\n", ""), Failure::TooLarge, "", 200},
    {"endless body", withHeaders("", std::string(kCap + 1, 'x')), Failure::TooLarge, "", 200},
    {"chunks above the cap", withHeaders("Transfer-Encoding: chunked\r\n", "3e8\r\n" + std::string(1000, 'x') + "\r\n1\r\n"),
     Failure::TooLarge, "", 200},
    {"huge chunk size", withHeaders("Transfer-Encoding: chunked\r\n", "00000000ffffffffffffffffff\r\n"),
     Failure::TooLarge, "", 200},
    {"endless headers", withHeaders(std::string(70000, 'h'), ""), Failure::TooLarge, "", 200},
    {"endless trailers",
     withHeaders("Transfer-Encoding: chunked\r\n", "0\r\n" + std::string(70000, 't')), Failure::TooLarge, "", 200},
    {"no status line", "<html>hello</html>\r\n\r\n", Failure::Malformed, "", 0},
    {"bad status code", "HTTP/1.1 2x0 OK\r\n\r\n", Failure::Malformed, "", 0},
    {"bad length", withHeaders("Content-Length: 5x\r\n", "hello"), Failure::Malformed, "", 200},
    {"two different lengths", withHeaders("Content-Length: 5\r\nContent-Length: 6\r\n", "hello!"),
     Failure::Malformed, "", 200},
    {"bad chunk size", withHeaders("Transfer-Encoding: chunked\r\n", "zz\r\nhello\r\n0\r\n\r\n"), Failure::Malformed,
     "", 200},
    {"chunk longer than its size", withHeaders("Transfer-Encoding: chunked\r\n", "3\r\nhello\r\n0\r\n\r\n"),
     Failure::Malformed, "", 200},
    {"closed inside the body", withHeaders("Content-Length: 10\r\n", "hello"), Failure::Incomplete, "", 200},
    {"closed inside a chunk", withHeaders("Transfer-Encoding: chunked\r\n", "5\r\nhel"), Failure::Incomplete, "", 200},
    {"closed inside the headers", "HTTP/1.1 200 OK\r\nContent-Le", Failure::Incomplete, "", 200},
    {"closed before anything", "", Failure::Incomplete, "", 0},
};

TEST(HttpResponseReader, ReadsEveryResponseAlikeInAnyPieces) {
    for (const ResponseCase& c : kCases) {
        // Splits are recomputed per case because they depend on the response length.
        for (const std::vector<size_t>& pieces : splits(c.response.size())) {
            const HttpResponseReader reader = readInPieces(c.response, pieces);
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pieces.size()) + " pieces");
            EXPECT_EQ(reader.failure(), c.failure);
            // State follows failure: None means Complete, and any failure means Failed.
            EXPECT_EQ(reader.state(), c.failure == Failure::None ? State::Complete : State::Failed);
            EXPECT_EQ(reader.body(), c.body);
            EXPECT_EQ(reader.status(), c.status);
            // Each case runs 22 splits, so the test stops at the first bad one rather than
            // repeating the same failure for every split.
            if (HasFailure()) return;
        }
    }
}

TEST(HttpResponseReader, DecidesWithoutWaitingForMoreBytes) {
    // A length above the cap or a bad status stops the reader at the end of
    // the headers; a length-framed body completes without the server
    // closing; a body without framing waits for the close.
    HttpResponseReader tooLarge(kCap);
    // 41 bytes is exactly the status line, the length header and the blank line (17 + 22 + 2). The
    // reader fails there, before any body byte arrives.
    EXPECT_EQ(tooLarge.feed("HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", 41), State::Failed);
    // A capacity below the cap shows the declared length was not reserved up front.
    EXPECT_LT(tooLarge.body().capacity(), kCap);  // nothing allocated for it

    HttpResponseReader notFound(kCap);
    // The 26 bytes end with the blank line. The status alone decides the failure, without body or
    // close.
    EXPECT_EQ(notFound.feed("HTTP/1.1 404 Not Found\r\n\r\n", 26), State::Failed);

    const std::string framed = withHeaders("Content-Length: 2\r\n", "ok");
    HttpResponseReader lengthFramed(kCap);
    // A length-framed body completes inside feed, with no finish call.
    EXPECT_EQ(lengthFramed.feed(framed.data(), framed.size()), State::Complete);

    const std::string open = withHeaders("", "some");
    HttpResponseReader untilClose(kCap);
    // Without framing, the reader cannot know the body is over until finish reports the close.
    EXPECT_EQ(untilClose.feed(open.data(), open.size()), State::Reading);
    EXPECT_EQ(untilClose.finish(), State::Complete);
    EXPECT_EQ(untilClose.takeBody(), "some");
}

}  // namespace
