/*
 * Parses, prints and holds the process-wide archive key. Hex text converts to 16 bytes and back.
 * The current key lives in one function-local static that starts as the default, and configure
 * turns a setting's text into that current key, falling back to the default on null, empty or
 * malformed text.
 */
#include "base/io/ArchiveKey.h"

#include "base/util/Log.h"

const char* const ArchiveKey::kDefaultHex = "6dcfee68091e9f551a208067380b9dde";
const char* const ArchiveKey::kSettingKey = "game.fileSystem.archiveKey";

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

ArchiveKey::Bytes& currentKey() {
    // Initialised from the default on first use, so current() is valid before any configure call.
    static ArchiveKey::Bytes key = ArchiveKey::defaultKey();
    return key;
}

}  // namespace

ArchiveKey::Bytes ArchiveKey::defaultKey() {
    Bytes key{};
    fromHex(kDefaultHex, key);
    return key;
}

bool ArchiveKey::fromHex(const std::string& text, Bytes& key) {
    if (text.size() != 32) return false;
    Bytes parsed{};
    for (size_t i = 0; i < parsed.size(); ++i) {
        // Each byte takes two digits, high nibble first: "1f" gives 1 * 16 + 15 = 31.
        int high = hexValue(text[2 * i]);
        int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        parsed[i] = static_cast<uint8_t>(high * 16 + low);
    }
    key = parsed;
    return true;
}

std::string ArchiveKey::toHex(const Bytes& key) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : key) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

const ArchiveKey::Bytes& ArchiveKey::current() { return currentKey(); }

void ArchiveKey::setCurrent(const Bytes& key) { currentKey() = key; }

void ArchiveKey::configure(const char* settingValue) {
    Bytes key = defaultKey();
    if (settingValue && *settingValue && !fromHex(settingValue, key)) {
        // The value itself stays out of the log: it is a key.
        logger() << "Warning: " << kSettingKey << " is not 32 hexadecimal digits, the default key is used\n";
        key = defaultKey();
    }
    setCurrent(key);
}
