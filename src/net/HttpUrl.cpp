/*
 * Splits an http URL into host, port and path for httpGet. Text that is too long, lacks the scheme
 * prefix, has no slash after the host or has too long a host is rejected before any field is
 * filled. Spaces and control characters are checked last, after the fields are set, so the caller
 * can still log the host.
 */
#include "net/HttpUrl.h"

#include "net/HttpConstants.h"

#include <algorithm>
#include <cstring>

namespace {

bool isControlOrSpace(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

}  // namespace

HttpUrl::Parse HttpUrl::parse(const std::string& text, HttpUrl& url) {
    // Reset first, so a rejected parse leaves no fields from an earlier URL in `url`.
    url = HttpUrl();
    const size_t schemeLength = std::strlen(http::kScheme);
    if (text.size() >= http::kUrlLengthLimit || text.compare(0, schemeLength, http::kScheme) != 0)
        return Parse::Invalid;
    const size_t slash = text.find('/', schemeLength);
    if (slash == std::string::npos || slash - schemeLength >= http::kHostLengthLimit) return Parse::Invalid;

    std::string host = text.substr(schemeLength, slash - schemeLength);
    url.port = http::kDefaultPort;
    // The last colon splits off the port, so "a:b:80" gives host "a:b" and port 80. A colon
    // followed by no digits gives port 0.
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        // Decimal digits, taken modulo 65,536.
        unsigned port = 0;
        for (size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i)
            port = (port * 10 + static_cast<unsigned>(host[i] - '0')) % 65536;
        url.port = static_cast<uint16_t>(port);
        host.resize(colon);
    }
    url.host = std::move(host);
    url.path = text.substr(slash);
    // Such a URL could smuggle header lines or a second request.
    if (std::any_of(text.begin(), text.end(), isControlOrSpace)) return Parse::ControlCharacters;
    return Parse::Ok;
}
