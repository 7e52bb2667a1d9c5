#pragma once
#include "net/HttpClient.h"

#include <string>

class IScriptSystem;
class Properties;

// What httpGet keeps between calls: the client, the settings it reads at
// each call and the body of the previous call (released when the next one
// starts). The engine owns one for the script system's lifetime.
class HttpScriptFunctions {
public:
    // `settings` (the engine's game.xml; may be null) outlives this object.
    explicit HttpScriptFunctions(const Properties* settings) : m_settings(settings) {}

    // Registers httpGet(url) with `system`.
    void registerWith(IScriptSystem& system);

    // The body of `url`, or false (the client logged why) for a failure or
    // an empty body.
    bool get(const char* url, std::string& body);

private:
    int positiveSetting(const char* key, int fallback) const;

    const Properties* m_settings;
    HttpClient m_client;
    std::string m_lastResult;
};
