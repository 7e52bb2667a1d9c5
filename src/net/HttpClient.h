#pragma once
#include "net/HttpConstants.h"

#include <cstddef>
#include <string>
#include <vector>

struct HttpUrl;

// What one request may cost: the whole call (resolving and connecting
// included) ends by the timeout, and the body is at most maxBodySize bytes.
struct HttpRequestLimits {
    unsigned timeoutMilliseconds = http::kDefaultTimeoutMilliseconds;
    size_t maxBodySize = http::kDefaultMaxBodySize;
};

// A blocking HTTP/1.1 GET over plain TCP: one connection per call, closed on
// every path, no redirects. Every failure is logged naming the host.
class HttpClient {
public:
    enum class Result {
        Ok,
        InvalidUrl,         // not an "http://host/path" URL: nothing logged
        RefusedUrl,         // control characters in the URL
        ConnectFailed,
        TimedOut,
        ReceiveFailed,      // send or receive error, early close, malformed response
        TooLarge,
        BadStatus,          // a status outside 200-299, redirects included
    };

    // Fetches `url` into `body` (the body as sent, any bytes included; empty
    // unless the result is Ok).
    Result get(const std::string& url, const HttpRequestLimits& limits, std::string& body);

    // The request bytes sent for `url`.
    static std::string buildRequest(const HttpUrl& url);

private:
    std::vector<char> m_buffer;  // receive buffer, kept between calls
};
