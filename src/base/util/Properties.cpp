/*
 * Typed getters and setters over the string accessors, converting with the engine's own readers
 * and formatters.
 */
#include "base/util/Properties.h"

#include "base/util/StringUtil.h"

// A key that does not resolve gives null, which the reader turns into 0.
float Properties::getFloat(const std::string& key) const { return stringutil::parseDecimal(getString(key)); }

void Properties::setFloat(const std::string& key, float value) {
    // "%f" keeps six decimals: 0.1234567 is stored as "0.123457".
    setString(key, stringutil::formatFloatFixed(value));
}

int Properties::getInt(const std::string& key) const { return stringutil::parseInt(getString(key)); }

void Properties::setInt(const std::string& key, int value) { setString(key, stringutil::formatInt(value)); }

bool Properties::getBool(const std::string& key) const { return stringutil::parseBool(getString(key)); }

void Properties::setBool(const std::string& key, bool value) { setString(key, value ? "true" : "false"); }
