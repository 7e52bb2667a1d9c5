/*
 * Checks HttpUrl::parse against a table. Accepted URLs split into host, port and path. Refused
 * URLs leave the default-constructed result with an empty host and path and port 0. URLs with
 * control characters report ControlCharacters but still fill in the fields. The cases also probe
 * both length limits one below and at the limit.
 */
#include "net/HttpConstants.h"
#include "net/HttpUrl.h"

#include <gtest/gtest.h>

namespace {

using Parse = HttpUrl::Parse;

struct UrlCase {
    std::string url;
    Parse result;
    std::string host;
    uint16_t port;
    std::string path;
};

std::string urlOfLength(size_t length) {
    std::string url = "http://host/";
    url.resize(length, 'a');
    return url;
}

TEST(HttpUrl, SplitsAcceptedUrlsAndRefusesTheRest) {
    // A host of exactly kHostLengthLimit characters is refused and one character less is accepted,
    // so the limit is exclusive. The URL limit behaves the same way.
    const std::string longHost(http::kHostLengthLimit, 'h');
    const std::string longestHost(http::kHostLengthLimit - 1, 'h');
    const UrlCase cases[] = {
        {"http://example.com/", Parse::Ok, "example.com", 80, "/"},
        {"http://example.com:8080/a?b=1", Parse::Ok, "example.com", 8080, "/a?b=1"},
        {"http://127.0.0.1:5000/x/y.txt?q=a%20b&r=%0D", Parse::Ok, "127.0.0.1", 5000, "/x/y.txt?q=a%20b&r=%0D"},
        // The port is the text after the last colon, taken modulo 65,536.
        {"http://a:b:81/", Parse::Ok, "a:b", 81, "/"},
        {"http://example.com:65617/", Parse::Ok, "example.com", 81, "/"},
        {"http://example.com/path:with:colons", Parse::Ok, "example.com", 80, "/path:with:colons"},
        {"http://" + longestHost + "/", Parse::Ok, longestHost, 80, "/"},
        {urlOfLength(http::kUrlLengthLimit - 1), Parse::Ok, "host", 80, urlOfLength(http::kUrlLengthLimit - 1).substr(11)},
        // Refused without a word.
        {"http://example.com", Parse::Invalid, "", 0, ""},
        {"http://example.com:8080", Parse::Invalid, "", 0, ""},
        {"https://example.com/", Parse::Invalid, "", 0, ""},
        {"HTTP://example.com/", Parse::Invalid, "", 0, ""},
        {"ftp://example.com/", Parse::Invalid, "", 0, ""},
        {"", Parse::Invalid, "", 0, ""},
        {urlOfLength(http::kUrlLengthLimit), Parse::Invalid, "", 0, ""},
        {"http://" + longHost + "/", Parse::Invalid, "", 0, ""},
        // Control characters could add header lines or a second request.
        {"http://example.com/a b", Parse::ControlCharacters, "example.com", 80, "/a b"},
        {"http://example.com/a\r\nX-Injected: 1", Parse::ControlCharacters, "example.com", 80, "/a\r\nX-Injected: 1"},
        {"http://example.com/\n", Parse::ControlCharacters, "example.com", 80, "/\n"},
        {"http://exa\tmple.com/", Parse::ControlCharacters, "exa\tmple.com", 80, "/"},
        {"http://example.com/\x7f", Parse::ControlCharacters, "example.com", 80, "/\x7f"},
    };
    for (const UrlCase& c : cases) {
        // A fresh HttpUrl per case keeps one case's fields from leaking into the next case's
        // expected empty values.
        HttpUrl url;
        EXPECT_EQ(HttpUrl::parse(c.url, url), c.result) << c.url;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
    }
}

}  // namespace
