/*
 * Fetches a URL with one blocking HTTP GET. get parses the URL, creates and connects a TCP socket
 * under a deadline taken at the start, and hands the socket to exchange. It then closes the socket
 * and logs any failure. exchange sends the request and feeds received pieces to an
 * HttpResponseReader until the reader leaves Reading or the socket stops returning Ok. It then
 * folds the socket and reader outcomes into one Result. The receive buffer is a member reused from
 * call to call.
 */
#include "net/HttpClient.h"

#include "base/util/Log.h"
#include "net/HttpResponseReader.h"
#include "net/HttpUrl.h"
#include "platform/Sockets.h"

#include <cstdio>

namespace {

constexpr size_t kReceiveBufferSize = 64 * 1024;

// Sends the request and reads the response on a connected socket.
HttpClient::Result exchange(platform::SocketHandle socket, const std::string& request, uint64_t deadline,
                            std::vector<char>& buffer, HttpResponseReader& reader) {
    platform::SocketStatus status = platform::sendAll(socket, request.data(), request.size(), deadline);
    // A failed send leaves status other than Ok, so the loop is skipped; with the reader still
    // Reading and no failure, the result below is ReceiveFailed.
    while (status == platform::SocketStatus::Ok && reader.state() == HttpResponseReader::State::Reading) {
        size_t received = 0;
        status = platform::receiveSome(socket, buffer.data(), buffer.size(), received, deadline);
        if (status == platform::SocketStatus::Ok) reader.feed(buffer.data(), received);
        // On a close the reader decides whether the response was whole; the loop then ends because
        // status is no longer Ok.
        if (status == platform::SocketStatus::Closed) reader.finish();
    }
    // A timeout is reported as such, whatever state the reader had reached.
    if (status == platform::SocketStatus::TimedOut) return HttpClient::Result::TimedOut;
    switch (reader.failure()) {
        case HttpResponseReader::Failure::None: break;
        case HttpResponseReader::Failure::TooLarge: return HttpClient::Result::TooLarge;
        case HttpResponseReader::Failure::Status: return HttpClient::Result::BadStatus;
        case HttpResponseReader::Failure::Malformed:
        case HttpResponseReader::Failure::Incomplete: return HttpClient::Result::ReceiveFailed;
    }
    return reader.state() == HttpResponseReader::State::Complete ? HttpClient::Result::Ok
                                                                  : HttpClient::Result::ReceiveFailed;
}

// Control characters never reach the log as they are.
std::string printable(const std::string& text) {
    // Copies the text and swaps bytes below 0x20 and 0x7F for '?', leaving all others as they are.
    std::string result = text;
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return result;
}

}  // namespace

std::string HttpClient::buildRequest(const HttpUrl& url) {
    // This first call only measures: given a null buffer and size 0, snprintf returns the length
    // the text needs.
    const int length = std::snprintf(nullptr, 0, http::kRequestTemplate, url.path.c_str(), http::kUserAgent,
                                     url.host.c_str());
    std::string request(static_cast<size_t>(length), '\0');
    // The size + 1 covers the terminating zero, which lands in the slot std::string keeps past its
    // size.
    std::snprintf(&request[0], request.size() + 1, http::kRequestTemplate, url.path.c_str(), http::kUserAgent,
                  url.host.c_str());
    return request;
}

HttpClient::Result HttpClient::get(const std::string& text, const HttpRequestLimits& limits, std::string& body) {
    body.clear();
    // Taken before parsing and connecting so the one timeout bounds the whole call.
    const uint64_t deadline = platform::deadlineAfterMilliseconds(limits.timeoutMilliseconds);
    HttpUrl url;
    switch (HttpUrl::parse(text, url)) {
        case HttpUrl::Parse::Ok: break;
        case HttpUrl::Parse::Invalid: return Result::InvalidUrl;
        case HttpUrl::Parse::ControlCharacters:
            logger() << "Error: HTTP URL with control characters refused: " << printable(url.host) << " (HTTP)\n";
            return Result::RefusedUrl;
    }

    platform::startSockets();
    const platform::SocketHandle socket = platform::createTcpSocket();
    const platform::SocketStatus connected = socket == platform::kInvalidSocket
                                                 ? platform::SocketStatus::Failed
                                                 : platform::connectSocket(socket, url.host, url.port, deadline);
    Result result = Result::ConnectFailed;
    // An invalid socket counts as Failed, so the result stays ConnectFailed.
    if (connected == platform::SocketStatus::TimedOut) result = Result::TimedOut;
    HttpResponseReader reader(limits.maxBodySize);
    if (connected == platform::SocketStatus::Ok) {
        m_buffer.resize(kReceiveBufferSize);
        result = exchange(socket, buildRequest(url), deadline, m_buffer, reader);
    }
    // Runs once a socket was requested, whatever the connect or exchange produced.
    platform::closeSocket(socket);

    switch (result) {
        // The body is filled only on Ok; it was cleared on entry.
        case Result::Ok: body = reader.takeBody(); break;
        case Result::InvalidUrl:
        case Result::RefusedUrl: break;
        case Result::ConnectFailed: logger() << "Error: Could not connect to: " << url.host << " (HTTP)\n"; break;
        case Result::TimedOut: logger() << "Error: HTTP request timed out: " << url.host << " (HTTP)\n"; break;
        case Result::ReceiveFailed: logger() << "Error: Could receive response (HTTP)\n"; break;
        case Result::TooLarge: logger() << "Error: HTTP response too large: " << url.host << " (HTTP)\n"; break;
        case Result::BadStatus:
            logger() << "Error: HTTP status " << reader.status() << " from: " << url.host << " (HTTP)\n";
            break;
    }
    return result;
}
