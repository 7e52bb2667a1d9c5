#pragma once
#include <cstdint>
#include <string>

// An "http://host[:port]/path" URL split the way httpGet sends it: the host
// without the port, and the path with its query exactly as written.
struct HttpUrl {
    enum class Parse {
        Ok,
        Invalid,             // not a URL httpGet accepts (wrong scheme, no path, too long)
        ControlCharacters,   // a space, CR, LF or other control character anywhere
    };

    std::string host;
    uint16_t port = 0;
    std::string path;

    // Fills `url` from `text`. With ControlCharacters the host is still
    // filled (for the log) but nothing may be requested.
    static Parse parse(const std::string& text, HttpUrl& url);
};
