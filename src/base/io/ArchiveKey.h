#pragma once
#include <array>
#include <cstdint>
#include <string>

// The 16-byte AES key of the engine's enciphered archives and navigation
// meshes. It is a setting: the default below is what the shipped archives
// use, and a game that packs its archives with another key sets the same
// value in its configuration (32 hexadecimal digits).
class ArchiveKey {
public:
    using Bytes = std::array<uint8_t, 16>;

    static const char* const kDefaultHex;
    // Configuration key read at start-up.
    static const char* const kSettingKey;

    static Bytes defaultKey();
    // Exactly 32 hexadecimal digits; false (and `key` untouched) otherwise.
    static bool fromHex(const std::string& text, Bytes& key);
    static std::string toHex(const Bytes& key);

    // The key in use by this process (the default until set).
    static const Bytes& current();
    static void setCurrent(const Bytes& key);
    // Applies the setting's text: null or empty keeps the default; a
    // malformed value logs a warning and keeps the default too.
    static void configure(const char* settingValue);
};
