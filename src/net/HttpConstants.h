#pragma once
// The fixed numbers and texts of the HTTP client, shared by the code and its
// tests.

#include <cstddef>
#include <cstdint>

namespace http {

// URLs: "http://" exactly, the whole URL and the host part shorter than these.
constexpr const char* kScheme = "http://";
constexpr size_t kUrlLengthLimit = 1537;
constexpr size_t kHostLengthLimit = 256;
constexpr uint16_t kDefaultPort = 80;

// The request: path with query, user agent and host without the port.
constexpr const char* kRequestTemplate =
    "GET %s HTTP/1.1\r\nUser-Agent: %s\r\nAccept: */*\r\nHost: %s\r\nConnection: close\r\n\r\n";
constexpr const char* kUserAgent = "Unknown";

// Bounds on what a server can make us wait for or hold.
constexpr size_t kMaxHeaderBlockSize = 64 * 1024;
constexpr unsigned kDefaultTimeoutMilliseconds = 10000;
constexpr size_t kDefaultMaxBodySize = 8388608;

// Settings in game.xml, read at each call.
constexpr const char* kTimeoutKey = "game.network.http#timeout";
constexpr const char* kMaxSizeKey = "game.network.http#maxSize";

}  // namespace http
