// The HTTP client on the loopback interface:
// - 1,000 GETs of a 1 KiB body, each paired with the same request from a
//   bare blocking socket client (client_us, bare_us, ratio);
// - a 4 MiB body (bytes per second);
// - the CPU time of the calling thread while a stalled server holds a call
//   for 2 s (cpu_ms): waiting must cost next to nothing.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include "support/BenchTiming.h"
#include "net/HttpClient.h"
#include "net/HttpUrl.h"
#include "net/TestHttpServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::string kSmallBody(1024, 's');

// A plain blocking client: connect, send, read up to the announced length.
bool bareGet(uint16_t port, const std::string& request, std::string& body) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string response;
    char buffer[65536];
    size_t headerEnd = std::string::npos, length = 0;
    while (ok) {
        const ssize_t count = recv(s, buffer, sizeof(buffer), 0);
        if (count <= 0) break;
        response.append(buffer, static_cast<size_t>(count));
        if (headerEnd == std::string::npos && (headerEnd = response.find("\r\n\r\n")) != std::string::npos) {
            headerEnd += 4;
            const size_t field = response.find("Content-Length: ");
            length = field < headerEnd ? std::strtoul(response.c_str() + field + 16, nullptr, 10) : 0;
        }
        if (headerEnd != std::string::npos && response.size() >= headerEnd + length) break;
    }
    close(s);
    ok = ok && headerEnd != std::string::npos && response.size() >= headerEnd + length;
    if (ok) body.assign(response, headerEnd, length);
    return ok;
}

using benchtiming::maximum;
using benchtiming::minimum;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration makes one GET with the client and one with the bare client,
// in turns, so that both see the same machine: the ratio is robust to noise
// that drifts over the run.
void BM_Get1KiBClientVersusBareSocket(benchmark::State& state) {
    TestHttpServer server(TestHttpServer::respond(TestHttpServer::okResponse(kSmallBody)));
    HttpClient client;
    const std::string url = server.url("/a?b=1");
    HttpUrl parsed;
    HttpUrl::parse(url, parsed);
    const std::string request = HttpClient::buildRequest(parsed);
    std::string body;
    double clientSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const bool clientOk = client.get(url, HttpRequestLimits(), body) == HttpClient::Result::Ok &&
                              body.size() == kSmallBody.size();
        clientSeconds += secondsSince(start);
        start = std::chrono::steady_clock::now();
        const bool bareOk = bareGet(server.port(), request, body) && body.size() == kSmallBody.size();
        bareSeconds += secondsSince(start);
        if (!clientOk || !bareOk) state.SkipWithError("request failed");
    }
    const double calls = static_cast<double>(state.iterations());
    state.counters["client_us"] = clientSeconds / calls * 1e6;
    state.counters["bare_us"] = bareSeconds / calls * 1e6;
    state.counters["ratio"] = clientSeconds / bareSeconds;
}
BENCHMARK(BM_Get1KiBClientVersusBareSocket)->Iterations(1000)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);

void BM_HttpClientGet4MiB(benchmark::State& state) {
    const std::string data(4 * 1024 * 1024, 'b');
    TestHttpServer server(TestHttpServer::respond(TestHttpServer::okResponse(data)));
    HttpClient client;
    const std::string url = server.url("/large");
    std::string body;
    for (auto _ : state) {
        if (client.get(url, HttpRequestLimits(), body) != HttpClient::Result::Ok || body.size() != data.size())
            state.SkipWithError("request failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_HttpClientGet4MiB)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);

double threadCpuMilliseconds() { return benchtiming::threadCpuSeconds() * 1e3; }

void BM_HttpClientStalledServer(benchmark::State& state) {
    // Headers arrive, the body never does.
    TestHttpServer server(TestHttpServer::respond("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"));
    HttpClient client;
    const std::string url = server.url("/stall");
    std::string body;
    double cpu = 0;
    for (auto _ : state) {
        const double before = threadCpuMilliseconds();
        if (client.get(url, HttpRequestLimits{2000, http::kDefaultMaxBodySize}, body) != HttpClient::Result::TimedOut)
            state.SkipWithError("the call did not time out");
        cpu += threadCpuMilliseconds() - before;
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HttpClientStalledServer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);

}  // namespace
