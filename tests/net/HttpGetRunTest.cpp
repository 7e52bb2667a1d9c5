// A script of the real engine calls httpGet against a server of the test's
// own; the log tells what the script got back.
#include "e2e/EngineRun.h"
#include "net/TestHttpServer.h"

#include <gtest/gtest.h>

namespace {

using Connection = TestHttpServer::Connection;

// Serves by path: the request line names what the script asked for.
void serveByPath(Connection& connection, const std::string& request) {
    // Requests start with "GET ", so the path runs from offset 4 to the next space. For example,
    // "GET /hello HTTP/1.1" gives "/hello".
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    if (path == "/hello") {
        connection.send(TestHttpServer::okResponse("hello from the server"));
    } else if (path == "/binary?x=1") {
        // A 5-byte body with a NUL at index 2. The script sees length 5, byte 3 as 0 and "cd"
        // after it.
        connection.send(TestHttpServer::okResponse(std::string("ab\0cd", 5)));
    } else if (path == "/chunked") {
        // A lower-case header name. The chunks "line" and the 6 bytes "\r\nnext" join into
        // "line\r\nnext".
        connection.send("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n4\r\nline\r\n6\r\n\r\nnext\r\n0\r\n\r\n");
    } else if (path == "/missing") {
        connection.send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
    } else if (path == "/large") {
        // 2000 bytes is over the 1000-byte maxSize written into the profile below.
        connection.send(TestHttpServer::okResponse(std::string(2000, 'L')));
    } else if (path == "/empty") {
        // An empty but successful body still reaches the script as nil.
        connection.send(TestHttpServer::okResponse(""));
    }
    // Anything else stalls.
}

TEST(HttpGetRun, ScriptsGetBodiesOrNil) {
    TempDir home;
    TestHttpServer server(serveByPath);
    // The base URL with an empty path; the script appends each path to it.
    const std::string base = server.url("");

    // The profile's game.xml sets a short timeout for the stalling request
    // and a small body limit.
    const std::string profile = home.path() + "/Documents/My Games/TOLVEX Engine 4.1.2/";
    // The quotes matter because the profile path contains spaces.
    ASSERT_EQ(std::system(("mkdir -p '" + profile + "'").c_str()), 0);
    std::string config = readTextFile(std::string(TOLVEX_DIST_DIR) + "/game.xml");
    const std::string setting = "<http timeout=\"10000\"";
    // The shipped config must contain these exact attributes, or the test fails here instead of
    // running with unchanged defaults.
    ASSERT_NE(config.find(setting), std::string::npos);
    // 1500 ms keeps the stalled request short within the 60-second run.
    config.replace(config.find(setting), setting.size(), "<http timeout=\"1500\"");
    const std::string maxSize = "maxSize=\"8388608\"";
    ASSERT_NE(config.find(maxSize), std::string::npos);
    config.replace(config.find(maxSize), maxSize.size(), "maxSize=\"1000\"");
    writeTextFile(profile + "game.xml", config);

    // In the C++ source "\\r\\n" becomes \r\n in the Lua text, so the injected URL reaches httpGet
    // with a real CR LF.
    writeTextFile(home.file("http.lua"),
                  "function init()\n"
                  "    print('hello: ', httpGet('" + base + "/hello'))\n"
                  "    local binary = httpGet('" + base + "/binary?x=1')\n"
                  "    print('binary: ', string.len(binary), ' ', string.byte(binary, 3), ' ', string.sub(binary, 4))\n"
                  "    print('chunked: ', httpGet('" + base + "/chunked') == 'line\\r\\nnext')\n"
                  "    print('missing: ', httpGet('" + base + "/missing') == nil)\n"
                  "    print('empty: ', httpGet('" + base + "/empty') == nil)\n"
                  "    print('large: ', httpGet('" + base + "/large') == nil)\n"
                  "    print('stalled: ', httpGet('" + base + "/stall') == nil)\n"
                  "    print('injected: ', httpGet('" + base + "/a\\r\\nX: 1') == nil)\n"
                  "    print('after: ', httpGet('" + base + "/hello'))\n"
                  "    requestExit()\n"
                  "end\n");

    EngineRun engine(home.path());
    const EngineResult result = engine.run({"-script", home.file("http.lua")}, 60000);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& log = result.out;
    EXPECT_NE(log.find("hello: hello from the server\n"), std::string::npos) << log;
    EXPECT_NE(log.find("binary: 5 0 cd\n"), std::string::npos) << log;
    EXPECT_NE(log.find("chunked: true\n"), std::string::npos) << log;
    // The error line directly before "missing" ties the log line to that call.
    EXPECT_NE(log.find("Error: HTTP status 404 from: 127.0.0.1 (HTTP)\nmissing: true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("empty: true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: HTTP response too large: 127.0.0.1 (HTTP)\nlarge: true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: HTTP request timed out: 127.0.0.1 (HTTP)\nstalled: true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: HTTP URL with control characters refused: 127.0.0.1 (HTTP)\ninjected: true\n"),
              std::string::npos)
        << log;
    // Eight calls connect. The injected URL is refused before connecting, so the close count below
    // is 8, not 9.
    EXPECT_NE(log.find("after: hello from the server\n"), std::string::npos) << log;
    // Every connection the script opened was closed by the engine.
    EXPECT_TRUE(server.waitForClientCloses(8, 5000));
}

}  // namespace
