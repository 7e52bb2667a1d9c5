/*
 * Exposes an HTTP GET to scripts as httpGet. The script callback hands its string argument to the
 * HttpScriptFunctions object registered as the call's context. That object fetches the URL with a
 * timeout and body-size cap read from settings at each call, then sets the body as the script
 * result.
 */
#include "net/NetScriptFunctions.h"

#include "base/util/Properties.h"
#include "script/IScriptSystem.h"

namespace {

void httpGet(Entity*, ScriptCallFrame& frame) {
    std::string body;
    // Without a body, no result is set on the frame.
    if (frame.contextAs<HttpScriptFunctions>()->get(frame.getString(0), body)) frame.setString(0, body);
}

}  // namespace

int HttpScriptFunctions::positiveSetting(const char* key, int fallback) const {
    const char* text = m_settings ? m_settings->getString(key) : nullptr;
    // getInt is consulted only when the key has a string. A missing key, zero or a negative value
    // such as "-5" all give the fallback.
    const int value = text ? m_settings->getInt(key) : 0;
    return value > 0 ? value : fallback;
}

bool HttpScriptFunctions::get(const char* url, std::string& body) {
    // Swapping with an empty string frees the previous body's memory, which clear() alone may
    // keep.
    std::string().swap(m_lastResult);
    if (!url) return false;
    HttpRequestLimits limits;
    limits.timeoutMilliseconds = static_cast<unsigned>(
        positiveSetting(http::kTimeoutKey, static_cast<int>(http::kDefaultTimeoutMilliseconds)));
    limits.maxBodySize =
        static_cast<size_t>(positiveSetting(http::kMaxSizeKey, static_cast<int>(http::kDefaultMaxBodySize)));
    if (m_client.get(url, limits, m_lastResult) != HttpClient::Result::Ok || m_lastResult.empty()) return false;
    body = m_lastResult;
    return true;
}

void HttpScriptFunctions::registerWith(IScriptSystem& system) {
    system.registerFunction(Method("httpGet", httpGet, {ScriptString}, {ScriptString}, this).doc("url", "The body of an HTTP GET of \"http://host[:port]/path\", or nil (timeout and size from game.xml)."));
}
